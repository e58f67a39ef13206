// How the report and the drive page are filled: a scenario's text can neither become markup nor
// take the place of the template's own markers, and the page's policy lets exactly its own inline
// script and style run.
#include <gtest/gtest.h>

#include <string>

#include "sim/report/json.h"
#include "sim/report/page.h"

namespace cabsim {
namespace {

TEST(PageHash, KnownAnswers) {
    // Sizes across the padding boundary (55, 56 and 64 bytes of a block) and many blocks.
    const struct {
        std::string data;
        const char* base64;
    } cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
        {std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256Base64(c.data), c.base64) << c.data.size() << " bytes";
}

const char kTemplate[] =
    "<head><!--@CSP@--><title>t</title><style><!--@STYLE@--></style></head>"
    "<script id=\"d\" type=\"application/json\"><!--@DATA@--></script><script><!--@SCRIPT@--></script>";

TEST(PageFill, DataThatLooksLikeAMarkerStaysData) {
    std::string page, error;
    const std::string data = JsonString("<!--@SCRIPT@--> <!--@CSP@-->");
    ASSERT_TRUE(FillPage(kTemplate, {{"STYLE", "b{}"}, {"DATA", data}, {"SCRIPT", "x=1;\ny=2;\n"}}, {}, page, error))
        << error;
    EXPECT_NE(page.find("<script>x=1;\ny=2;\n</script>"), std::string::npos) << page;
    EXPECT_NE(page.find(data), std::string::npos);
    // A slot's text that holds markers is inserted as it is, not searched again.
    ASSERT_TRUE(FillPage(kTemplate, {{"STYLE", "<!--@SCRIPT@-->"}, {"DATA", "<!--@DATA@-->"}, {"SCRIPT", "s"}}, {}, page,
                         error));
    EXPECT_NE(page.find("<style><!--@SCRIPT@--></style>"), std::string::npos) << page;
    EXPECT_NE(page.find("json\"><!--@DATA@--></script><script>s</script>"), std::string::npos) << page;
}

TEST(PageFill, ThePolicyAllowsExactlyTheInlineScriptsAndStyles) {
    std::string page, error;
    ASSERT_TRUE(FillPage(kTemplate, {{"STYLE", ""}, {"DATA", "{}"}, {"SCRIPT", "x=1;\r\ny=2;\r\n"}},
                         {"'wasm-unsafe-eval'", "", "frame-src blob:"}, page, error))
        << error;
    // The script's hash as the browser takes it (CR LF read as LF); the style is empty; the JSON
    // block is data and gets none. The policy comes before the first element it governs.
    const std::string meta =
        "<head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
        "'sha256-9iOgte/GjCRJyheROU0ghwAQbzb8S0rHx3kpAHl0s34=' 'wasm-unsafe-eval'; style-src "
        "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='; frame-src blob:\"><title>";
    EXPECT_EQ(page.substr(0, meta.size()), meta);
    // An element that reaches the page inside a slot's text is not the template's, and is not
    // allowed, even when the text was left unescaped.
    ASSERT_TRUE(FillPage(kTemplate, {{"STYLE", ""}, {"DATA", "</script><script>evil()</script><style>a{}</style>"},
                                     {"SCRIPT", "x=1;\ny=2;\n"}},
                         {}, page, error));
    EXPECT_EQ(page.find(Sha256Base64("evil()")), std::string::npos) << page;
    EXPECT_EQ(page.find(Sha256Base64("a{}")), std::string::npos) << page;
    EXPECT_NE(page.find(Sha256Base64("x=1;\ny=2;\n")), std::string::npos) << page;
}

TEST(PageFill, ATemplateThatDoesNotMatchItsSlotsIsRefused) {
    const struct {
        const char* page_template;
        const char* reason;
    } cases[] = {
        {"<!--@CSP@--><!--@A@-->", "lacks the marker B"},
        {"<!--@CSP@--><!--@A@--><!--@B@--><!--@A@-->", "marker A is repeated"},
        {"<!--@CSP@--><!--@A@--><!--@B@--><!--@C@-->", "marker C is unknown"},
        {"<!--@A@--><!--@B@-->", "lacks its policy marker"},
        {"<!--@CSP@--><!--@A@--><!--@B@--><!--@CSP@-->", "policy marker twice"},
        {"<!--@CSP@--><!--@A@--><!--@B", "unclosed marker"},
    };
    for (const auto& c : cases) {
        std::string page, error;
        EXPECT_FALSE(FillPage(c.page_template, {{"A", "a"}, {"B", "b"}}, {}, page, error)) << c.page_template;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.page_template << ": " << error;
    }
}

}  // namespace
}  // namespace cabsim
