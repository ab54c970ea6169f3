/*
 * Checks application events as plain data: their ids and names on the event bus, their values when
 * an argument is left out, and the reading back of constructor arguments. No event is posted and
 * no handler subscribed, so the tests need no queue, store or machine. Null nodes and lists of
 * null ids serve as arguments, since the tests only read back what was put in.
 */
#include "Keldar/Workflow/AppEvents.h"

#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <set>

TEST(AppEvents, EachClassHasItsOwnStableEventId)
{
    // Two classes with the same id would collapse into one set element and leave fewer than six.
    const std::set<EventId> ids{
        EventBus::getEventId(typeid(AppEvents::Launch)),
        EventBus::getEventId(typeid(AppEvents::Logout)),
        EventBus::getEventId(typeid(AppEvents::SyncRequested)),
        EventBus::getEventId(typeid(AppEvents::ExtractPdfAttachmentRequested)),
        EventBus::getEventId(typeid(AppEvents::PdfAttachmentNodeEdited)),
        EventBus::getEventId(typeid(AppEvents::BasePdfAttachmentRequest)),
    };
    EXPECT_EQ(ids.size(), 6u);
    // Derived from the mangled name, so every library of the process agrees.
    EXPECT_EQ(EventBus::getEventId(typeid(AppEvents::Launch)),
              static_cast<EventId>(Zyr::hash_fnv1a("N9AppEvents6LaunchE")));
    EXPECT_EQ(EventBus::getEventTypeName(boost::make_shared<AppEvents::SyncRequested>()), "AppEvents::SyncRequested");
}

TEST(AppEvents, NavigatePathModesStartAtZeroAndChangeOnlyTheirEvent)
{
    // Two null ids; only the length of the path is checked.
    const NodeIDList path(2);
    AppEvents::NavigatePath first(path, 4);
    const AppEvents::NavigatePath second(path, 5);
    EXPECT_EQ(first.getPathMode(), 0);
    EXPECT_EQ(first.getDisplayMode(), 0);

    // The two modes get different values, 2 and 3, so that setters writing to the wrong field
    // would show. The second event shares the path and must stay at 0.
    first.setPathMode(AppEvents::NavPathMode{2});
    first.setDisplayMode(AppEvents::NavDisplayMode{3});
    EXPECT_EQ(first.getPathMode(), 2);
    EXPECT_EQ(first.getDisplayMode(), 3);
    EXPECT_EQ(second.getPathMode(), 0);
    EXPECT_EQ(second.getDisplayMode(), 0);
    EXPECT_EQ(first.getPath().size(), 2u);
    EXPECT_EQ(first.getPageNumber(), 4);
}

TEST(AppEvents, OptionalDataIsEmptyWithoutItsArgument)
{
    EXPECT_EQ(AppEvents::NeedRestart().getMessage(), "");
    EXPECT_EQ(AppEvents::NeedRestart("update installed").getMessage(), "update installed");

    EXPECT_FALSE(AppEvents::EmplaceNewLocalFile(NodePtr()).getSuggestedAncestors());
    // Comparing shared pointers compares addresses, so the event has to return this very set and
    // not an equal copy.
    const auto ancestors = boost::make_shared<AppEvents::EmplaceNewLocalFile::NodeSet>();
    EXPECT_EQ(AppEvents::EmplaceNewLocalFile(NodePtr(), ancestors).getSuggestedAncestors(), ancestors);
}

TEST(AppEvents, AccessorsReturnTheConstructorData)
{
    // Pages 7 and 8 differ so that an exchange of the two would be noticed.
    const AppEvents::BackStackCheckpoint checkpoint(NodeIDList(3), 7, true, 8);
    EXPECT_EQ(checkpoint.getPath().size(), 3u);
    EXPECT_EQ(checkpoint.getPageNumber(), 7);
    EXPECT_TRUE(checkpoint.isFullscreen());
    EXPECT_EQ(checkpoint.getSecondPage(), 8);

    const AppEvents::ExtractPdfAttachmentRequested request(NodePtr(), "attachment.pdf", nullptr);
    EXPECT_EQ(request.getAttachmentName(), "attachment.pdf");

    const AppEvents::FinishedUploadingLogFiles logs(5, 1);
    EXPECT_EQ(logs.getFileCount(), 5);
    EXPECT_EQ(logs.getFailCount(), 1);
    EXPECT_EQ(AppEvents::OpenUrlIntoApp("velmordocs://open").getUrl(), "velmordocs://open");
}
