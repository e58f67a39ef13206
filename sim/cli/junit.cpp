/*
 * Writes test results as a JUnit-style XML report to an open stream. WriteJunit goes over the
 * suites twice: first to count outcomes, then to print, because each opening tag carries totals
 * for the elements inside it. Strings from the caller pass through Escape for attributes or
 * EscapeText for element bodies before they are printed.
 */
#include "sim/cli/junit.h"

#include <cinttypes>

namespace cabsim {

namespace {

// Text and attribute values: the five markup characters escaped, and the control characters XML
// 1.0 cannot carry at all replaced, so that any message still makes a well-formed file.
std::string Escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A literal line break or tab in an attribute would be turned into a space by an XML
            // parser; a character reference survives.
            case '\n': out += "&#10;"; break;
            case '\t': out += "&#9;"; break;
            // The test uses the unsigned value: where char is signed, UTF-8 bytes from 0x80 up
            // would be negative and turn into '?'. A carriage return does become '?'.
            default: out += c < 0x20 ? '?' : ch;
        }
    }
    return out;
}

// Element text keeps its line breaks as they are.
std::string EscapeText(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\n') {
            out += '\n';
        } else {
            // Goes through Escape one character at a time, so the same rules hold except for the
            // line break: a<b becomes a&lt;b.
            out += Escape(std::string(1, ch));
        }
    }
    return out;
}

struct Counts {
    int tests = 0, failures = 0, errors = 0, skipped = 0;
    void Add(const JunitCase& c) {
        ++tests;
        // Each comparison adds 0 or 1, so a case with none of these three outcomes counts in tests
        // alone.
        failures += c.outcome == JunitCase::Failed;
        errors += c.outcome == JunitCase::Error;
        skipped += c.outcome == JunitCase::Skipped;
    }
    void Add(const Counts& o) {
        tests += o.tests;
        failures += o.failures;
        errors += o.errors;
        skipped += o.skipped;
    }
};

}  // namespace

bool WriteJunit(std::FILE* out, const std::string& name, const std::vector<JunitSuite>& suites) {
    Counts all;
    double seconds = 0.0;
    std::vector<Counts> each(suites.size());
    for (size_t i = 0; i < suites.size(); ++i) {
        for (const JunitCase& c : suites[i].cases) each[i].Add(c);
        all.Add(each[i]);
        // The total time is the sum of the suites' own times; the times of single cases are not
        // added up.
        seconds += suites[i].seconds;
    }
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(out, "<testsuites name=\"%s\" tests=\"%d\" failures=\"%d\" errors=\"%d\" skipped=\"%d\" time=\"%.3f\">\n",
                 Escape(name).c_str(), all.tests, all.failures, all.errors, all.skipped, seconds);
    for (size_t i = 0; i < suites.size(); ++i) {
        const JunitSuite& s = suites[i];
        std::fprintf(out,
                     "  <testsuite name=\"%s\" id=\"%zu\" tests=\"%d\" failures=\"%d\" errors=\"%d\" skipped=\"%d\" "
                     "time=\"%.3f\">\n",
                     Escape(s.name).c_str(), i, each[i].tests, each[i].failures, each[i].errors, each[i].skipped,
                     s.seconds);
        if (!s.properties.empty()) {
            std::fprintf(out, "    <properties>\n");
            for (const auto& [k, v] : s.properties)
                std::fprintf(out, "      <property name=\"%s\" value=\"%s\"/>\n", Escape(k).c_str(), Escape(v).c_str());
            std::fprintf(out, "    </properties>\n");
        }
        for (const JunitCase& c : s.cases) {
            std::fprintf(out, "    <testcase name=\"%s\" classname=\"%s\" time=\"%.3f\"", Escape(c.name).c_str(),
                         Escape(c.className).c_str(), c.seconds);
            // A null tag means the case has no failure, error or skipped element to write.
            const char* tag = c.outcome == JunitCase::Failed  ? "failure"
                              : c.outcome == JunitCase::Error ? "error"
                              : c.outcome == JunitCase::Skipped ? "skipped"
                                                                : nullptr;
            // With nothing to report the element closes itself; otherwise it stays open for a
            // child element and is closed below.
            if (tag == nullptr && c.detail.empty() && c.message.empty()) {
                std::fprintf(out, "/>\n");
                continue;
            }
            std::fprintf(out, ">\n");
            if (tag != nullptr) {
                std::fprintf(out, "      <%s message=\"%s\"", tag, Escape(c.message).c_str());
                if (c.outcome != JunitCase::Skipped) std::fprintf(out, " type=\"%s\"", tag);
                // The body falls back to the message when there is no detail, so it then repeats
                // the attribute, with line breaks kept.
                std::fprintf(out, ">%s</%s>\n", EscapeText(c.detail.empty() ? c.message : c.detail).c_str(), tag);
            } else {
                std::fprintf(out, "      <system-out>%s</system-out>\n", EscapeText(c.detail.empty() ? c.message : c.detail).c_str());
            }
            std::fprintf(out, "    </testcase>\n");
        }
        std::fprintf(out, "  </testsuite>\n");
    }
    std::fprintf(out, "</testsuites>\n");
    // The stream's error flag is sticky, so this one check covers the earlier writes too. The
    // stream is left open for the caller.
    return std::ferror(out) == 0;
}

}  // namespace cabsim
