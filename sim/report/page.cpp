/*
 * Builds a finished HTML page from a template by replacing its markers with slot texts, then gives
 * it a content security policy that admits the template's own inline scripts and styles by hash.
 * FillPage first assembles the page while noting where each piece of template text landed, then
 * finds the elements in the template and hashes their text as it stands in the page. The policy
 * goes in last, because inserting it shifts the offsets that the hashing depends on. The SHA-256
 * and Base64 code here serves both these hashes and the standalone digest function.
 */
#include "sim/report/page.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace cabsim {

namespace {

// SHA-256 (FIPS 180-4). It runs wherever cabsim runs (Windows, WebAssembly), which rules out the
// system's crypto libraries; the known-answer tests check it.
class Sha256 {
public:
    // May be called repeatedly; a full block is compressed at once, so between calls `fill_` stays
    // below 64 and there is always room for the padding byte.
    void Add(std::string_view data) {
        for (char c : data) {
            block_[fill_++] = static_cast<uint8_t>(c);
            if (fill_ == 64) Compress();
        }
        bits_ += static_cast<uint64_t>(data.size()) * 8u;
    }
    // Pads and consumes the running state, so an object gives one digest and cannot be reused
    // afterwards.
    std::array<uint8_t, 32> Finish() {
        // Message length in bits, taken before padding, which must not count towards it.
        const uint64_t bits = bits_;
        block_[fill_++] = 0x80;
        // The last 8 bytes of the final block hold the length. With 55 bytes pending, the 0x80
        // brings the fill to 56 and one block is enough; with 56 it becomes 57, so this block is
        // closed with zeros and another one carries the length.
        if (fill_ > 56) {
            while (fill_ < 64) block_[fill_++] = 0;
            Compress();
        }
        while (fill_ < 56) block_[fill_++] = 0;
        // Most significant byte first, as the standard requires: for "abc" the length is 24 bits
        // and the last byte is 0x18.
        for (int i = 7; i >= 0; --i) block_[fill_++] = static_cast<uint8_t>(bits >> (i * 8));
        Compress();
        std::array<uint8_t, 32> digest{};
        for (int i = 0; i < 32; ++i) digest[static_cast<size_t>(i)] = static_cast<uint8_t>(h_[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    // `n` must lie between 1 and 31, since a shift of a 32-bit value by 32 is undefined.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    // Mixes the full 64-byte block into `h_` and empties the block. Sums wrap modulo 2^32, which
    // the algorithm relies on and unsigned arithmetic guarantees.
    void Compress() {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(block_[4 * i]) << 24 | static_cast<uint32_t>(block_[4 * i + 1]) << 16 |
                   static_cast<uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
        // Each word depends on words up to 16 places back, so the schedule has to be filled in
        // ascending order.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The shift runs from `h` back to `a` so that each variable takes its neighbour's old
            // value; another order would overwrite values still needed.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const uint32_t v[8] = {a, b, c, d, e, f, g, h};
        // Added to the previous state, not stored over it, so the digest depends on all blocks so
        // far.
        for (int i = 0; i < 8; ++i) h_[i] += v[i];
        // Add and the padding in Finish both count on starting again at the front of the block.
        fill_ = 0;
    }

    uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block_[64] = {};
    size_t fill_ = 0;
    uint64_t bits_ = 0;
};

// Turns each 3 bytes into 4 characters and pads a short last group with '='. "Man" gives "TWFu"
// and "M" alone gives "TQ=="; a 32-byte digest gives 44 characters, the last one '='.
std::string Base64(const uint8_t* p, size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | (i + 1 < n ? static_cast<uint32_t>(p[i + 1]) << 8 : 0u) |
                           (i + 2 < n ? p[i + 2] : 0u);
        o += kAlphabet[(v >> 18) & 63];
        o += kAlphabet[(v >> 12) & 63];
        o += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        o += i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    return o;
}

// The text of an element as the browser hashes it: the parser turns CR LF and a lone CR into LF.
std::string HashSource(std::string_view text) {
    Sha256 sha;
    if (text.find('\r') == std::string_view::npos) {
        sha.Add(text);
    } else {
        std::string lf;
        lf.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            // A CR followed by LF is dropped and the LF kept on the next turn, while a lone CR
            // becomes LF: "a\r\nb\rc" is hashed as "a\nb\nc".
            if (text[i] != '\r') lf += text[i];
            else if (i + 1 >= text.size() || text[i + 1] != '\n') lf += '\n';
        }
        sha.Add(lf);
    }
    const auto d = sha.Finish();
    // The single quotes are part of the syntax of a hash source in the policy.
    return "'sha256-" + Base64(d.data(), d.size()) + "'";
}

constexpr std::string_view kCspMarker = "<!--@CSP@-->";

// An inline <script> or <style> of a template: where its text lies, and whether it runs (data
// blocks of type application/json never do and need no hash).
struct Element {
    // Offsets into the template, not the page: from just after the opening tag up to the closing
    // tag, which is excluded.
    size_t begin, end;
    bool style, runs;
};

// The template's own elements. Only these are allowed by the page's policy: an element that some
// input smuggled into a slot's text would not be among them and stays refused.
std::vector<Element> TemplateElements(std::string_view t) {
    std::vector<Element> found;
    size_t at = 0;
    while ((at = t.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = t.substr(at);
        // The character after the name must end it, so a longer name such as "<scripting" does not
        // match. The size test comes first because it makes reading that character valid.
        const bool script = rest.size() > 7 && rest.starts_with("<script") && (rest[7] == '>' || rest[7] == ' ');
        const bool style = rest.size() > 6 && rest.starts_with("<style") && (rest[6] == '>' || rest[6] == ' ');
        // The opening tag is taken to end at its first '>', so an attribute value in a template
        // must not contain one.
        const size_t open_end = t.find('>', at);
        const size_t close = open_end == std::string_view::npos ? open_end : t.find(script ? "</script" : "</style", open_end);
        if ((!script && !style) || close == std::string_view::npos) {
            ++at;
            continue;
        }
        const bool data = t.substr(at, open_end - at).find("application/json") != std::string_view::npos;
        // A style always counts as running; a script does unless its opening tag names
        // application/json.
        found.push_back({open_end + 1, close, style, style || !data});
        // Resumes at the closing tag, so a '<' inside the script or style text is not mistaken for
        // another element.
        at = close;
    }
    return found;
}

}  // namespace

// Hashes the bytes exactly as given, without the line-ending conversion or the quoted prefix that
// HashSource applies.
std::string Sha256Base64(std::string_view data) {
    Sha256 sha;
    sha.Add(data);
    const auto d = sha.Finish();
    return Base64(d.data(), d.size());
}

// Succeeds only if the template holds the policy marker once and each given slot's marker once,
// and no others. On failure `error` says why, `page` may hold a partly built text and `own` is
// left alone.
bool FillPage(std::string_view page_template, const std::vector<PageSlot>& slots, const PagePolicy& policy,
              std::string& page, std::string& error, PagePolicy* own) {
    size_t total = page_template.size();
    for (const PageSlot& s : slots) total += s.text.size();
    page.clear();
    page.reserve(total + 4096);
    std::vector<int> used(slots.size(), 0);
    // Where each run of the template's own text starts, in the template and in the page.
    std::vector<std::pair<size_t, size_t>> runs;
    size_t csp_at = std::string::npos;
    size_t from = 0;
    while (true) {
        const size_t at = page_template.find("<!--@", from);
        // Recorded before the text is appended, so the pair ties a template offset to the page
        // offset where that same text begins. The text after the last marker gets its entry too.
        runs.emplace_back(from, page.size());
        page.append(page_template.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        const size_t end = page_template.find("@-->", at + 5);
        if (end == std::string_view::npos) {
            error = "the page template has an unclosed marker";
            return false;
        }
        const std::string_view name = page_template.substr(at + 5, end - at - 5);
        from = end + 4;
        if (page_template.substr(at, from - at) == kCspMarker) {
            if (csp_at != std::string::npos) {
                error = "the page template has its policy marker twice";
                return false;
            }
            // Only the place is noted, since the policy needs hashes of text that is not yet
            // complete.
            csp_at = page.size();
            continue;
        }
        size_t i = 0;
        while (i < slots.size() && slots[i].name != name) ++i;
        // The bounds test comes first, so the counter is touched only for a known slot; its old
        // value is above zero from the second use on.
        if (i == slots.size() || used[i]++ > 0) {
            error = "the page template's marker " + std::string(name) + (i == slots.size() ? " is unknown" : " is repeated");
            return false;
        }
        // The search moves through the template alone, so marker-like text inside a slot is copied
        // as plain text and not expanded.
        page.append(slots[i].text);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!used[i]) {
            error = "the page template lacks the marker " + std::string(slots[i].name);
            return false;
        }
    }
    if (csp_at == std::string::npos) {
        error = "the page template lacks its policy marker";
        return false;
    }
    // A place in the template's own text, in the page.
    auto placed = [&](size_t t) {
        // Finds the last run that starts at or before `t`; the first run starts at 0, so the
        // search always ends. In "<style><!--@X@--></style>" with a 100-byte slot, the runs are
        // (0, 0) and (17, 107): the element's begin 7 stays 7 and its end 17 becomes 107, which
        // spans exactly the slot text.
        size_t k = runs.size() - 1;
        while (runs[k].first > t) --k;
        return runs[k].second + (t - runs[k].first);
    };
    PagePolicy mine;
    for (const Element& e : TemplateElements(page_template)) {
        if (!e.runs) continue;
        std::string& list = e.style ? mine.styles : mine.scripts;
        // Read from the page so that the hash covers slot text placed inside the element, which is
        // what the browser will hash.
        const size_t b = placed(e.begin);
        list += (list.empty() ? "" : " ") + HashSource(std::string_view(page).substr(b, placed(e.end) - b));
    }
    // Joins two source lists with one space and adds none when either is empty.
    auto sources = [](const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; };
    // Whatever the policy does not list falls under default-src 'none' and is refused, so further
    // needs have to come in through `policy.directives`.
    std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
                       sources(mine.scripts, policy.scripts) + "; style-src " + sources(mine.styles, policy.styles);
    if (!policy.directives.empty()) meta += "; " + policy.directives;
    meta += "\">";
    // A policy in a meta element governs only what the browser parses after it, so the template
    // has to place the marker ahead of its scripts and styles.
    page.insert(csp_at, meta);
    // Hands back only the hashes computed for this page, without the sources or directives passed
    // in through `policy`.
    if (own != nullptr) *own = std::move(mine);
    return true;
}

}  // namespace cabsim
