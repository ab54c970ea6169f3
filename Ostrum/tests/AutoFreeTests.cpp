// Run under LeakSanitizer (VELMOR_SANITIZE=address) to see the frees.
#include "Ostrum/AutoFree.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(AutoFree, ReleasesLibxmlObjectsWithTheirOwnFreeFunctions)
{
    const std::string html = "<html><body><p>one</p><p>two</p></body></html>";
    AutoFree<xmlDoc> doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    ASSERT_NE(doc->children, nullptr);
    AutoFree<xmlXPathContext> context(xmlXPathNewContext(doc.operator->()));
    // Declared after the context and the document, so it is destroyed first; the document, which
    // the other two refer to, goes last. The operator-> calls only lend the raw pointers, and
    // ownership stays with the three owners.
    AutoFree<xmlXPathObject> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("//p"), context.operator->()));
    ASSERT_NE(result->nodesetval, nullptr);
    EXPECT_EQ(result->nodesetval->nodeNr, 2);
}

TEST(AutoFree, ReleasesOtherPointeesWithFree)
{
    // The buffer must come from malloc, because pointees without a free function of their own are
    // released with free.
    AutoFree<char> text(static_cast<char*>(std::malloc(16)));
    std::strcpy(text.operator->(), "owned");
    EXPECT_STREQ(text.operator->(), "owned");
}

TEST(AutoFree, NullOwnerFreesNothingAndRefusesDereference)
{
    AutoFree<xmlDoc> empty(nullptr);
    // The dereference throws before children is read. The next line matches the same exception
    // through its base type.
    EXPECT_THROW((void)empty->children, AutoFree<xmlDoc>::NullDereference);
    EXPECT_THROW((void)empty.operator->(), Zyr::ExceptionBase);
}
