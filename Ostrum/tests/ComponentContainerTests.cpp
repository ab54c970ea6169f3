/*
 * Checks that a container of named components holds one component per name and that shutting it
 * down reaches each component once before emptying it. A subclass that counts its shutdowns makes
 * repeated or missed calls visible. The container shares ownership with the test, so a component
 * can still be inspected after it has been cleared out.
 */
#include "Ostrum/ComponentContainer.h"

#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Counts the calls and still forwards to the base, which sets the flag that isShutdown reads.
class CountingComponent : public Zyr::Component {
public:
    void shutdown() override
    {
        ++shutdowns;
        Zyr::Component::shutdown();
    }
    int shutdowns = 0;
};
} // namespace

TEST(Component, InitClearsWhatShutdownSets)
{
    Zyr::Component component;
    EXPECT_FALSE(component.isShutdown());
    component.shutdown();
    EXPECT_TRUE(component.isShutdown());
    component.init();
    EXPECT_FALSE(component.isShutdown());
}

TEST(ComponentContainer, ShutdownAndClearAllShutsEachDownOnceAndEmptiesIt)
{
    auto container = Zyr::ComponentContainer::make();
    auto a = boost::make_shared<CountingComponent>();
    auto b = boost::make_shared<CountingComponent>();
    container->put("a", a);
    container->put("b", b);
    container->put("b", b); // same name: replaced, not added
    EXPECT_EQ(container->getAll().size(), 2u);

    container->shutdownAndClearAll();
    EXPECT_EQ(a->shutdowns, 1);
    EXPECT_EQ(b->shutdowns, 1);
    EXPECT_TRUE(a->isShutdown());
    EXPECT_TRUE(container->getAll().empty());

    container->shutdownAndClearAll(); // nothing left to shut down
    EXPECT_EQ(a->shutdowns, 1);
}

TEST(ComponentContainer, PutUnderATakenNameReplacesTheComponent)
{
    auto container = Zyr::ComponentContainer::make();
    auto first = boost::make_shared<CountingComponent>();
    auto second = boost::make_shared<CountingComponent>();
    container->put("NodeIndex", first);
    container->put("NodeIndex", second);
    const auto all = container->getAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], second);
}

TEST(ComponentContainer, AnEmptyComponentFailsTheCheckAndEndsTheShutdown)
{
    VelmorTest::CoreLogCapture capture;
    auto container = Zyr::ComponentContainer::make();
    // The put accepts an empty pointer; it is noticed only when the shutdown reaches it.
    container->put("empty", boost::shared_ptr<Zyr::Component>());
    // The failed check is both logged and thrown, and the throw leaves before the clearing step,
    // so the entry is still there afterwards.
    EXPECT_THROW(container->shutdownAndClearAll(), Zyr::NullPointerException);
    EXPECT_EQ(capture.onChannel("ASSERT_FAILED").size(), 1u);
    EXPECT_EQ(container->getAll().size(), 1u) << "the container is not cleared";
}

// Kept at global scope because the test relies on its mangled name: "3Foo" is the length of the
// name followed by the name. Inside a namespace, even an unnamed one, the mangled name would be
// different.
class Foo : public Zyr::Component {};

TEST(ComponentContainer, TypedPutKeysByTheMangledTypeNameAndReplacesTheEarlierOne)
{
    auto container = Zyr::ComponentContainer::make();
    auto first = boost::make_shared<Foo>();
    auto second = boost::make_shared<Foo>();
    // No name is given, so the key comes from the type and two components of one type share a
    // single slot.
    container->put(first);
    container->put(second);
    ASSERT_EQ(container->getAll().size(), 1u);
    EXPECT_EQ(container->getAll().front(), second);

    // The key is exactly the mangled name: an untyped put under "3Foo" replaces it.
    auto third = boost::make_shared<Foo>();
    container->put("3Foo", third);
    ASSERT_EQ(container->getAll().size(), 1u);
    EXPECT_EQ(container->getAll().front(), third);
}
