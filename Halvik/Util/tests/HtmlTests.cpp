#include "Halvik/Util/Html.h"
#include "Halvik/Util/StringExtensions.h"

#include <gtest/gtest.h>

using Halvik::Html;

TEST(Html, EncodesTheUnsafeCharactersOnly)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"<b>", "&#60;b&#62;"},
        {"Tom & Jerry", "Tom &#38; Jerry"},
        {"#;/", "#;/"},
        {"{}", "&#123;&#125;"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"!\"$%&'+,<=>@[]`{}", "&#33;&#34;&#36;&#37;&#38;&#39;&#43;&#44;&#60;&#61;&#62;&#64;&#91;&#93;&#96;&#123;&#125;"},
        {"a\\b\t(c)*-.:?^_|~", "a\\b\t(c)*-.:?^_|~"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Html::encode(c.in), c.out) << c.in;
        EXPECT_EQ(Halvik::StringExtensions::htmlEncoded(c.in), c.out) << c.in;
    }
    EXPECT_EQ(Html::escapingIfNeeded(U'<'), "&#60;");
    EXPECT_EQ(Html::escapingIfNeeded(U'\u20AC'), "\xE2\x82\xAC");
}
