// The library edit events: about their library by its hash code, about
// nothing without one, and carrying their message and id unchanged.

#include "Keldar/Data/EditLibraryEvents.h"

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

TEST(EditLibraryEventsTest, EventsAboutOneLibraryShareItsHashAndANullLibraryHasNone)
{
    const LibraryPtr library = boost::make_shared<Library>();
    const EditLibraryEvents::SaveLibrarySuccess saved(library, 901);
    const EditLibraryEvents::DeleteLibraryFailure refused(library, "");
    EXPECT_EQ(saved.getObjectHash(), library->getHashCode());
    EXPECT_EQ(refused.getObjectHash(), saved.getObjectHash());
    EXPECT_EQ(saved.getLibraryId(), 901);
    EXPECT_EQ(refused.getMessage(), "");
    EXPECT_EQ(EditLibraryEvents::AddNodeToLibraryFailure(library, "full \u00e9").getMessage(), "full \u00e9");
    EXPECT_NE(EditLibraryEvents::NodeSizeChanged(boost::make_shared<Library>()).getObjectHash(),
              saved.getObjectHash());
    EXPECT_FALSE(EditLibraryEvents::LibraryContentsUpdated(LibraryPtr()).getObjectHash());
    EXPECT_FALSE(EditLibraryEvents::SaveLibraryFailure(LibraryPtr(), "x").getObjectHash());
}

} // namespace
