/*
 * Writes a run's outputs as one set, so that a run that ends early leaves neither half-written
 * files nor stray folders. The caller registers folders with CreateFolder and files with Add, then
 * calls Check, Open and Commit in that order. Open gives each output a temporary file to write
 * into, and Commit closes them and moves them to their real names. Until done_ is set, the
 * destructor undoes whatever Open made; AbandonNow does a similar removal without closing files or
 * changing the set's state.
 */
#include "sim/cli/output.h"

#include <filesystem>
#include <map>

#include "sim/cli/output_platform.h"
#include "sim/host/platform.h"
#include "sim/host/process.h"

namespace cabsim {

namespace {

namespace stdfs = std::filesystem;

// A bare name such as "run.csv" has an empty parent path, which stands for the current folder.
std::string Parent(const std::string& path) {
    std::string p = Utf8Of(PathOf(path).parent_path());
    return p.empty() ? "." : p;
}

// The closest folder at or above `path` that exists, or "" when none does.
std::string ExistingAncestor(const std::string& path) {
    stdfs::path p = PathOf(path);
    // The leading "." gives the walk up a place to end: "a/b" is tried as "./a/b", "./a" and then
    // ".", instead of running out at an empty path.
    if (p.is_relative()) p = stdfs::path(".") / p;
    for (;;) {
        if (fs::Identify(Utf8Of(p)).kind != fs::Kind::Missing) return Utf8Of(p);
        // A root is its own parent, so without this test a missing root would loop forever.
        if (!p.has_parent_path() || p.parent_path() == p) return "";
        p = p.parent_path();
    }
}

// Two outputs are one file when they name the same existing file, or the same name in the same
// existing folder; below folders still to be created the paths themselves are compared.
std::string OutputKey(const std::string& path) {
    fs::Identity id = fs::Identify(path);
    // The prefixes "i", "p" and "n" keep the three kinds of key apart, so a key of one kind can't
    // match one of another.
    if (id.kind != fs::Kind::Missing) return "i" + std::to_string(id.device) + ":" + std::to_string(id.node);
    fs::Identity dir = fs::Identify(Parent(path));
    if (dir.kind == fs::Kind::Folder)
        return "p" + std::to_string(dir.device) + ":" + std::to_string(dir.node) + "/" +
               fs::FoldName(Utf8Of(PathOf(path).filename()));
    std::error_code ec;
    return "n" + fs::FoldName(Utf8Of(stdfs::weakly_canonical(stdfs::absolute(PathOf(path), ec), ec).lexically_normal()));
}

}  // namespace

// Units step by 1000, not 1024: 999 gives "999 bytes" and 1500 gives "1.5 KB". The limit on u
// keeps it inside the table, so larger values stay in PB.
std::string HumanBytes(uint64_t bytes) {
    static const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 1000.0 && u < 5) {
        v /= 1000.0;
        ++u;
    }
    char b[48];
    std::snprintf(b, sizeof b, u == 0 ? "%.0f %s" : "%.1f %s", v, kUnits[u]);
    return b;
}

OutputSet::~OutputSet() {
    if (!done_) Abandon();
}

// "results/" (and on Windows "results\\") is the folder "results", as shells complete it.
void OutputSet::CreateFolder(const std::string& dir) {
    // The loop below stops at a bare root such as "/", which has no relative part and no parent to
    // move to.
    stdfs::path p = PathOf(dir);
    while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    folders_.push_back(Utf8Of(p));
}

// The returned index is the one AbandonNow compares with its keep argument. The estimate counts
// only in Check's free space test.
size_t OutputSet::Add(const std::string& path, const std::string& role, uint64_t estimate) {
    Out o;
    o.path = path;
    o.role = role;
    o.estimate = estimate;
    outs_.push_back(std::move(o));
    return outs_.size() - 1;
}

// Stops at the first problem and describes it in error. It creates nothing, so a refused run
// leaves the disk as it was.
bool OutputSet::Check(const std::vector<InputFile>& inputs, std::string& error) const {
    for (const std::string& dir : folders_) {
        fs::Identity id = fs::Identify(dir);
        if (id.kind != fs::Kind::Missing && id.kind != fs::Kind::Folder) {
            error = dir + " is not a folder";
            return false;
        }
        // An existing folder is its own nearest ancestor. For "a.txt/out", where a.txt is a file,
        // the walk ends at a.txt and the folder is refused.
        std::string top = ExistingAncestor(dir);
        if (top.empty() || fs::Identify(top).kind != fs::Kind::Folder) {
            error = "cannot create the folder " + dir + ": " + (top.empty() ? dir : top) + " is not a folder";
            return false;
        }
    }
    // Kept in the order of inputs, so in[k] belongs to inputs[k] in the loop below.
    std::vector<fs::Identity> in;
    for (const InputFile& f : inputs) in.push_back(fs::Identify(f.path));
    std::map<std::string, size_t> keys;
    for (size_t i = 0; i < outs_.size(); ++i) {
        const Out& o = outs_[i];
        const std::string what = o.role + " " + o.path;
        fs::Identity id = fs::Identify(o.path);
        if (id.kind == fs::Kind::Folder) {
            error = what + ": is a folder; give a file name";
            return false;
        }
        if (id.kind == fs::Kind::Other) {
            error = what + ": not a regular file (cabsim replaces an output as a whole, so it writes only to files)";
            return false;
        }
        for (size_t k = 0; k < inputs.size(); ++k) {
            if (id.Same(in[k])) {
                error = what + ": is the " + inputs[k].role + " " + inputs[k].path +
                        "; an output never overwrites an input, choose another file";
                return false;
            }
        }
        // Its folder must exist, or be one that this run creates.
        const std::string dir = Parent(o.path);
        fs::Identity d = fs::Identify(dir);
        // Only the output's direct parent counts: with "out" registered but not yet made,
        // "out/a.csv" passes and "out/sub/a.csv" is refused unless "out/sub" is registered too.
        bool creates = false;
        for (const std::string& f : folders_) {
            std::error_code ec;
            creates = creates || stdfs::weakly_canonical(stdfs::absolute(PathOf(dir), ec), ec) ==
                                     stdfs::weakly_canonical(stdfs::absolute(PathOf(f), ec), ec);
        }
        if (d.kind != fs::Kind::Folder && !creates) {
            error = what + ": the folder " + dir + (d.kind == fs::Kind::Missing ? " does not exist" : " is not a folder");
            return false;
        }
        // When the key is taken, emplace keeps the earlier entry, so the message can name the
        // output that claimed the file first.
        auto [it, fresh] = keys.emplace(OutputKey(o.path), i);
        if (!fresh) {
            const Out& other = outs_[it->second];
            error = what + ": the same file as " + other.role + " " + other.path + "; give each output its own file";
            return false;
        }
    }
    // The estimated sizes, summed per filesystem, against its free space.
    struct Volume {
        std::string folder;
        uint64_t need = 0;
        std::string parts;
    };
    // Keyed by device, because outputs on one filesystem share its space: 600 MB and 500 MB are
    // refused together with 1 GB free, though each would fit alone.
    std::map<uint64_t, Volume> volumes;
    for (const Out& o : outs_) {
        // A folder still to be created takes its space from the filesystem of its nearest existing
        // ancestor.
        std::string top = ExistingAncestor(Parent(o.path));
        Volume& v = volumes[fs::Identify(top).device];
        if (v.folder.empty()) v.folder = top;
        v.need += o.estimate;
        v.parts += (v.parts.empty() ? "" : ", ") + o.role + " " + HumanBytes(o.estimate);
    }
    for (const auto& [dev, v] : volumes) {
        uint64_t free = fs::FreeBytes(v.folder);
        if (v.need > free) {
            error = "the outputs need an estimated " + HumanBytes(v.need) + " (" + v.parts + ") but only " +
                    HumanBytes(free) + " are free on the filesystem of " + v.folder +
                    ": shorten the run (run.end_time, a longer run.step) or leave outputs out";
            return false;
        }
    }
    return true;
}

bool OutputSet::Open(std::string& error) {
    for (const std::string& dir : folders_) {
        // Create every missing folder from the top down, remembering which this run made.
        std::vector<stdfs::path> missing;
        for (stdfs::path p = PathOf(dir); !p.empty() && fs::Identify(Utf8Of(p)).kind == fs::Kind::Missing;
             p = p.parent_path()) {
            missing.push_back(p);
            if (!p.has_parent_path() || p.parent_path() == p) break;
        }
        // The list runs from the deepest folder up, so it is read backwards: with only "a"
        // present, "a/b" is made before "a/b/c".
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::MakeFolder(Utf8Of(*it), error)) {
                Abandon();
                return false;
            }
            // Recorded after each success, so a later failure removes just the folders made so
            // far.
            created_.push_back(Utf8Of(*it));
        }
    }
    for (Out& o : outs_) {
        o.file = fs::CreateTemp(o.path, o.temp, error);
        if (o.file == nullptr) {
            Abandon();
            return false;
        }
    }
    return true;
}

bool OutputSet::Commit(std::string& error) {
    bool ok = true;
    for (Out& o : outs_) {
        if (o.file == nullptr) continue;
        // The error flag must be read before fclose ends the stream. fclose also flushes buffered
        // data and can fail by itself, and it stands first in its expression so that it runs even
        // after an earlier error.
        bool wrote = std::ferror(o.file) == 0;
        wrote = std::fclose(o.file) == 0 && wrote;
        o.file = nullptr;
        if (!wrote && ok) {
            error = "cannot write " + o.path + " (is the disk full?)";
            ok = false;
        }
    }
    // Renaming starts only once every file has closed without error, so a full disk leaves the
    // existing outputs untouched.
    if (!ok) {
        Abandon();
        return false;
    }
    // Every output is renamed into place, or none: a stop from outside waits for the renames, and
    // after them finds the set committed.
    const StopsHeld held;
    for (Out& o : outs_) {
        if (o.temp.empty()) continue;
        if (!fs::Replace(o.temp, o.path, error)) {
            Abandon();
            return false;
        }
        // An empty temp marks this output as in place, so Abandon and AbandonNow pass over it.
        o.temp.clear();
    }
    created_.clear();  // they hold the outputs now
    done_ = true;
    return true;
}

// A second call does nothing, since the first clears every handle, temporary name and folder.
// Folders go in reverse order of creation, each child before the parent that holds it.
void OutputSet::Abandon() {
    for (Out& o : outs_) {
        if (o.file != nullptr) std::fclose(o.file);
        o.file = nullptr;
        if (!o.temp.empty()) fs::RemoveNow(o.temp.c_str());
        o.temp.clear();
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::RemoveFolderNow(it->c_str());
    created_.clear();
    done_ = true;
}

// The output at index keep is moved to its real name and the other temporaries are removed; an
// index past the end keeps none.
void OutputSet::AbandonNow(size_t keep) const {
    for (size_t i = 0; i < outs_.size(); ++i) {
        const Out& o = outs_[i];
        if (o.temp.empty()) continue;
        if (i == keep) {
            fs::ReplaceNow(o.temp.c_str(), o.path.c_str());
        } else {
            fs::RemoveNow(o.temp.c_str());
        }
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::RemoveFolderNow(it->c_str());
}

}  // namespace cabsim
