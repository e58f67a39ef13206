// The one JSON writer: what it writes into a page can never end the page's data element or become
// markup, what it writes piece by piece is well-formed JSON, and numbers read back as written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/report/json.h"

namespace cabsim {
namespace {

using nlohmann::ordered_json;

// Text that a page's <script> element or its HTML could read as its own.
bool CouldBeMarkup(const std::string& text) {
    return text.find_first_of("<>&\x7f") != std::string::npos || text.find("\xe2\x80\xa8") != std::string::npos ||
           text.find("\xe2\x80\xa9") != std::string::npos;
}

TEST(PageJson, EveryCharacterThatCouldEndTheDataIsEscaped) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "\"plain text\""},
        {"</script><script>alert(1)</script>", "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
        {"<!--@SCRIPT@-->", "\"\\u003c!--@SCRIPT@--\\u003e\""},
        {"a&amp;b", "\"a\\u0026amp;b\""},
        {"quote \" back \\", "\"quote \\u0022 back \\u005c\""},
        {std::string("nul\0tab\tnl\n", 11), "\"nul\\u0000tab\\u0009nl\\u000a\""},
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\\u2028para\\u2029\""},
        {"del \x7f", "\"del \\u007f\""},
        {"Bahnhof \xc3\x9c \xe2\x80\xa6 ok", "\"Bahnhof \xc3\x9c \xe2\x80\xa6 ok\""},  // other UTF-8 as it is
        {"cut \xe2\x80", "\"cut \xe2\x80\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.in), c.out);
        // A document of nlohmann's model goes into a page just as inert, and reads back the same.
        const std::string page = PageJson(ordered_json{{"name", c.in}, {"list", {c.in, 1}}});
        EXPECT_FALSE(CouldBeMarkup(page)) << page;
        if (c.in.ends_with("\xe2\x80")) continue;  // not UTF-8: written as U+FFFD, checked below
        const ordered_json back = ordered_json::parse(page);
        EXPECT_EQ(back["name"], c.in) << page;
        EXPECT_EQ(back["list"][0], c.in) << page;
    }
}

TEST(JsonWriter, WritesNestedValuesWithEachCommaInPlace) {
    JsonWriter j;
    j.Open('{');
    j.Field("name", "Nordbahn");
    j.Field("stops", 3);
    j.Field("pass", false);
    j.Array("empty", std::vector<int>{}, [&](int v) { j.Int(v); });
    j.Array("rows", std::vector<int>{1, 2}, [&](int v) {
        j.Open('[');
        j.Int(v);
        j.Str("x");
        j.Open('{');
        j.Close('}');
        j.Close(']');
    });
    j.Key("last");
    j.Num(1.5, 1);
    j.Close('}');
    EXPECT_EQ(j.out,
              "{\"name\":\"Nordbahn\",\"stops\":3,\"pass\":false,\"empty\":[],\"rows\":[[1,\"x\",{}],[2,\"x\",{}]],"
              "\"last\":1.5}");
    EXPECT_EQ(ordered_json::parse(j.out)["rows"][1][0], 2);
}

TEST(JsonWriter, NumbersAreWrittenTheSameEverywhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int digits;  // -1: Exact
        const char* text;
    } cases[] = {
        {2.5, 3, "2.500"},   {-0.0, 2, "0.00"},  {nan, 2, "null"},   {-inf, 0, "null"},
        {104300.0, 0, "104300"}, {0.125, 2, "0.12"},  // the double itself decides the rounding: ties to even
        // A negative value that rounds to zero is zero; one that does not keeps its minus.
        {-0.0004, 3, "0.000"}, {-0.00049999, 3, "0.000"}, {-1e-300, 1, "0.0"}, {-0.4, 0, "0"}, {-0.5, 0, "0"},
        {-0.0005000001, 3, "-0.001"}, {-0.6, 0, "-1"}, {-0.001, 3, "-0.001"}, {-10.0004, 3, "-10.000"},
        {-100.0, 0, "-100"}, {-0.05, 1, "-0.1"},
        {0.1, -1, "0.10000000000000001"}, {120.0, -1, "120"}, {1e21, -1, "1e+21"}, {nan, -1, "null"},
    };
    for (const auto& c : cases) {
        JsonWriter j;
        if (c.digits < 0) j.Exact(c.v);
        else j.Num(c.v, c.digits);
        EXPECT_EQ(j.out, c.text) << c.v;
        if (c.digits < 0 && std::isfinite(c.v)) {
            EXPECT_EQ(std::stod(j.out), c.v);
        }
    }
}

TEST(JsonText, IndentsAndKeepsABrokenByteAsAReplacementCharacter) {
    const ordered_json doc = {{"library", "lib\xff.so"}, {"checks", ordered_json::array({1})}};
    EXPECT_EQ(JsonText(doc, 2), "{\n  \"library\": \"lib\xef\xbf\xbd.so\",\n  \"checks\": [\n    1\n  ]\n}");
    EXPECT_EQ(JsonText(doc, 1), "{\n \"library\": \"lib\xef\xbf\xbd.so\",\n \"checks\": [\n  1\n ]\n}");
    EXPECT_EQ(PageJson(doc), "{\"library\":\"lib\xef\xbf\xbd.so\",\"checks\":[1]}");
}

}  // namespace
}  // namespace cabsim
