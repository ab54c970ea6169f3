// The forms host's text-backed kinds: form states and their predicates,
// the engine's save types, run modes and detail-view buttons, and the
// engine's search request, what the application form events hold, and the
// forms' node item.

#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormFatalErrorEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceHasBeenDisplayedEvent.h"
#include "Pontrel/ModelExtensions/Forms/FormState.h"
#include "Pontrel/ModelExtensions/Forms/FormsNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Pontrel::FormEngineDetailButtonID;
using Pontrel::FormEngineRunMode;
using Pontrel::FormEngineSaveType;
using Pontrel::FormState;

// Each row gives one text and the answers expected of all five predicates. Any text that is
// present makes a state, even "tasks" or the empty one; it merely answers false throughout.
// "Draft" does so as well, because its capital letter keeps it from matching "draft". Only an
// absent text makes no state.
TEST(FormStateTest, EachTextAnswersThePredicatesByExactCaseSensitiveComparison)
{
    struct Row {
        std::string raw;
        bool isNew, isDraft, isSubmitted, isSearch, isNewOrDraft;
    };
    for (const Row& row : {Row{"new", true, false, false, false, true}, Row{"draft", false, true, false, false, true},
                           Row{"submitted", false, false, true, false, false},
                           Row{"search", false, false, false, true, false},
                           Row{"Draft", false, false, false, false, false},
                           Row{"tasks", false, false, false, false, false}, Row{"", false, false, false, false, false}}) {
        SCOPED_TRACE(row.raw);
        const auto state = FormState::makeInstance(row.raw);
        // Fatal, because the lines below dereference the state.
        ASSERT_TRUE(state);
        EXPECT_EQ(state->rawValue(), row.raw);
        // The five answers are compared as one list, so a failure prints them together; both lists
        // must keep the same order. The outer parentheses keep the commas inside the braces from
        // splitting the macro's arguments.
        EXPECT_EQ((std::vector<bool>{state->isNew(), state->isDraft(), state->isSubmitted(), state->isSearch(),
                                     state->isNewOrDraft()}),
                  (std::vector<bool>{row.isNew, row.isDraft, row.isSubmitted, row.isSearch, row.isNewOrDraft}));
        EXPECT_EQ(*state, FormState(row.raw));
    }
    EXPECT_FALSE(FormState::makeInstance(std::nullopt));
    EXPECT_EQ(FormState::values(), (std::vector<std::string>{"new", "draft", "submitted", "search"}));
    // The order has to be that of values(), since the loop pairs the two lists by index.
    const std::vector<FormState> named{FormState::New(), FormState::Draft(), FormState::Submitted(), FormState::Search()};
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i].rawValue(), FormState::values()[i]);
    }
    EXPECT_NE(FormState::New(), FormState::Draft());
}

// Unlike a form state, a save type refuses text it doesn't know: "submit" and "SUBMIT" both give
// none, where "Submit" gives a type. Run modes and button IDs are checked through their named
// makers alone.
TEST(FormEngineKindsTest, SaveTypesComeOnlyFromTheirExactTextsAndKindsCompareByText)
{
    // The text handed in, and the text the resulting type should carry; none in the second field
    // means that no type may be made.
    struct Row {
        std::optional<std::string> raw;
        std::optional<std::string> made;
    };
    for (const Row& row : {Row{"Autosave", "Autosave"}, Row{"Save", "Save"}, Row{"Submit", "Submit"},
                           Row{"SUBMIT", std::nullopt}, Row{"submit", std::nullopt}, Row{"", std::nullopt},
                           Row{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(row.raw.value_or("(none)"));
        const auto type = FormEngineSaveType::makeInstance(row.raw);
        // Turning the type into an optional text lets one comparison cover both outcomes: a
        // refused row compares none with none, and "Save" compares its text.
        EXPECT_EQ(type ? std::optional<std::string>(type->rawValue()) : std::nullopt, row.made);
    }
    EXPECT_EQ(*FormEngineSaveType::makeInstance("Autosave"), FormEngineSaveType::Autosave());
    EXPECT_NE(FormEngineSaveType::Save(), FormEngineSaveType::Submit());

    EXPECT_EQ(FormEngineRunMode::Normal().rawValue(), "Normal");
    EXPECT_EQ(FormEngineRunMode::Search().rawValue(), "Search");
    EXPECT_EQ(FormEngineRunMode::Normal(), FormEngineRunMode::Normal());
    EXPECT_NE(FormEngineRunMode::Search(), FormEngineRunMode::Normal());

    EXPECT_EQ((std::vector<std::string>{FormEngineDetailButtonID::Cancel().rawValue(),
                                        FormEngineDetailButtonID::Delete().rawValue(),
                                        FormEngineDetailButtonID::Done().rawValue()}),
              (std::vector<std::string>{"Cancel", "Delete", "Done"}));
    EXPECT_NE(FormEngineDetailButtonID::Cancel(), FormEngineDetailButtonID::Done());
}

TEST(FormEngineKindsTest, TheSearchTermIsReadFromTheObjectAndSettingNoneRemovesTheKey)
{
    // The unrelated key is there to show that setting and removing the term leave the rest of the
    // object alone.
    Pontrel::FormEngineSearchRequest request(Halvik::JsonObject{{"searchTerm", "invoices"}, {"other", 1}});
    EXPECT_EQ(request.searchTerm(), "invoices");
    request.setSearchTerm("receipts");
    EXPECT_EQ(request.json().at("searchTerm"), "receipts");
    request.setSearchTerm(std::nullopt);
    EXPECT_FALSE(request.searchTerm());
    // Whole objects are compared, so a term left behind as a null value would fail here; the key
    // itself has to be gone.
    EXPECT_EQ(request.json(), (Halvik::JsonObject{{"other", 1}}));
    // A number, an array and an object under the key each read as no term, rather than being
    // converted to text or raising an error.
    for (const Halvik::JsonValue& wrong : {Halvik::JsonValue(7), Halvik::JsonValue(Halvik::JsonArray{"a"}),
                                           Halvik::JsonValue(Halvik::JsonObject{{"a", "b"}})}) {
        EXPECT_FALSE(Pontrel::FormEngineSearchRequest(Halvik::JsonObject{{"searchTerm", wrong}}).searchTerm())
            << wrong.dump();
    }
    EXPECT_FALSE(Pontrel::FormEngineSearchRequest().searchTerm());
}

TEST(FormApplicationEventsTest, EventsHoldWhatTheyWereMadeWith)
{
    // The flag is false unless the caller passes it.
    EXPECT_FALSE(Pontrel::NavigateToFormInstanceEvent(nullptr).ensureLibraryOpened);
    EXPECT_TRUE(Pontrel::NavigateToFormInstanceEvent(nullptr, true).ensureLibraryOpened);
    EXPECT_EQ(Pontrel::FormFatalErrorEvent("engine stopped").message, "engine stopped");
    EXPECT_EQ(Pontrel::NavigateToFormLibraryEvent(nullptr).formLibrary, nullptr);
    EXPECT_EQ(Pontrel::FormInstanceHasBeenDisplayedEvent().formInstance, nullptr);
}

namespace {

// Inherits the base constructors so that NodeItem::construct can build it from the same arguments,
// and replaces nothing but the icon.
class LibraryLikeItem : public Pontrel::FormsNodeItem {
public:
    using FormsNodeItem::FormsNodeItem;
    std::string icon() const override { return "FormLibrary"; }
};

} // namespace

TEST(FormsNodeItemTest, AFormsItemIsANodeItemWhoseIconIsFormUnlessASubclassSaysOtherwise)
{
    Pontrel::InteropInit::load();
    const auto parent = Pontrel::NodeItem::construct(Pontrel::NodeID::makeChannelNodeID(40), nullptr);
    const auto item = Pontrel::NodeItem::construct<Pontrel::FormsNodeItem>(Pontrel::NodeID::makeChannelNodeID(41), parent);
    EXPECT_EQ(item->icon(), "Form");
    // Compares pointers, so the item must hold the very parent it was given. The node ID below is
    // compared with equals() instead, because the expected one is a separate object with the same
    // value.
    EXPECT_EQ(item->parent(), parent);
    EXPECT_TRUE(item->nodeID()->equals(Pontrel::NodeID::makeChannelNodeID(41)));
    // Held through the base type on purpose: the icon text then shows that the call reaches the
    // subclass's override.
    const std::shared_ptr<Pontrel::FormsNodeItem> library =
        Pontrel::NodeItem::construct<LibraryLikeItem>(Pontrel::NodeID::makeChannelNodeID(42), nullptr);
    EXPECT_EQ(library->icon(), "FormLibrary");
    EXPECT_EQ(library->parent(), nullptr);
}
