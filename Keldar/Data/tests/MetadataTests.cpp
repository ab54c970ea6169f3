#include "Keldar/Data/MetadataSerialization.h"

#include "Keldar/Data/MetadataProperty.h"
#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Tarsik/LuceneDocReader.h"
#include "Tarsik/LuceneDocWriter.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/optional.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace {

// The fields of a document as (name, stored value or "-"), in order.
std::vector<std::pair<std::wstring, std::wstring>> fieldsOf(const Metadata& metadata)
{
    const Lucene::DocumentPtr document = Lucene::newDocument();
    LuceneDocWriter writer(document);
    metadata.write(writer);
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    for (const Lucene::FieldablePtr& field : document->getFields()) {
        fields.emplace_back(field->name(), field->isStored() ? field->stringValue() : L"-");
    }
    return fields;
}

Lucene::DocumentPtr documentOf(const Metadata& metadata)
{
    const Lucene::DocumentPtr document = Lucene::newDocument();
    LuceneDocWriter writer(document);
    metadata.write(writer);
    return document;
}

template <class T>
std::string archived(const T& value)
{
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << value;
    }
    return out.str();
}

template <class T>
T restored(const std::string& text)
{
    std::istringstream in(text);
    boost::archive::text_iarchive archive(in);
    T value;
    archive >> value;
    return value;
}

// The user part as the release before pin times wrote it.
struct UserMetadataVersion0 {
    boost::optional<bool> favourite;
    template <class Archive>
    void serialize(Archive& archive, const unsigned int)
    {
        archive & favourite;
    }
};

// The server part as version 0 wrote it where it held the text.
struct ServerMetadataVersion0 {
    std::string json;
    template <class Archive>
    void serialize(Archive& archive, const unsigned int)
    {
        archive & json;
    }
};

class BundleDeviceInfo : public VelmorTest::FakeDeviceInfo {
public:
    explicit BundleDeviceInfo(std::string bundleId) : bundleId_(std::move(bundleId)) {}
    std::string getApplicationBundleId() const override { return bundleId_; }

private:
    const std::string bundleId_;
};

} // namespace

BOOST_CLASS_VERSION(UserMetadataVersion0, 0)
BOOST_CLASS_TRACKING(UserMetadataVersion0, boost::serialization::track_never)
BOOST_CLASS_VERSION(ServerMetadataVersion0, 0)
BOOST_CLASS_TRACKING(ServerMetadataVersion0, boost::serialization::track_never)

TEST(Metadata, FromServerJsonHoldsNoUserValues)
{
    const Metadata fromJson(JsonWrapper(R"({"id": 5, "name": "a"})"));
    EXPECT_EQ(fromJson.getServerMetadata().getJson(), "");
    EXPECT_FALSE(fromJson.getUserMetadata().isFavourite());
    EXPECT_TRUE(fieldsOf(fromJson).empty());

    // The default holds a favourite value, false, and so writes it.
    const auto fields = fieldsOf(Metadata());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0], std::make_pair(UserMetadata::FIELD_NAME_FAVOURITE, std::wstring(L"false")));
}

TEST(Metadata, ServerPartKeepsTheMetadataObjectAsText)
{
    const Metadata metadata(JsonWrapper(R"({"metadata": {"Doc Type": "Invoice"}, "name": "a"})"));
    EXPECT_EQ(JsonWrapper(metadata.getServerMetadata().getJson()).getString("Doc Type"), "Invoice");
    // Not an object: nothing kept.
    EXPECT_EQ(ServerMetadata(JsonWrapper(R"({"metadata": "text"})")).getJson(), "");
}

TEST(Metadata, SetUserMetadataCopiesBothValuesWithTheirPresence)
{
    Metadata metadata;
    metadata.getUserMetadata().setPinnedTime(std::chrono::milliseconds(10));
    metadata.setUserMetadata(UserMetadata(JsonWrapper()));
    EXPECT_FALSE(metadata.getUserMetadata().isPinned());
    EXPECT_TRUE(fieldsOf(metadata).empty()); // the favourite became absent too

    UserMetadata pinned;
    pinned.setFavourite(true);
    pinned.setPinnedTime(std::chrono::milliseconds(20));
    metadata.setUserMetadata(pinned);
    EXPECT_TRUE(metadata.getUserMetadata().isPinned());
    EXPECT_TRUE(metadata.getUserMetadata().isFavourite());
}

TEST(Metadata, ServerPropertiesBecomeSearchableFields)
{
    const Metadata metadata(JsonWrapper(
        R"({"metadata": {"Doc Type": "Invoice", "doc-type": "Memo", "doc.type": "X", "Sort Key Ascending": "B7",
                         "Empty": ""}})"));
    const auto fields = fieldsOf(metadata);
    const std::vector<std::pair<std::wstring, std::wstring>> expected{
        {L"serverspecific.metadata.json", Lucene::toUnicode(metadata.getServerMetadata().getJson())},
        {L"metadata.doctype", L"invoice"},
        {L"metadata.doctype", L"invoice"},
        {L"metadataCombined", L"-"},
        {L"metadataCombined", L"-"},
        {L"metadata.sortkeyascending", L"b7"},
        {L"metadata.doctype", L"memo"},
        {L"metadata.doctype", L"memo"},
        {L"metadataCombined", L"-"},
        {L"metadataCombined", L"-"},
        {L"metadata.doc.type", L"x"},
        {L"metadata.doc.type", L"x"},
        {L"metadataCombined", L"-"},
        {L"metadataCombined", L"-"},
    };
    // The user part (favourite absent for JSON-made metadata) writes nothing.
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(ServerMetadata::transformKey(L"a-b c_d.e"), L"abcd.e");
}

TEST(Metadata, IndexDocumentRoundTrip)
{
    Metadata metadata(JsonWrapper(R"({"metadata": {"k": "v"}})"));
    metadata.getUserMetadata().setFavourite(true);
    metadata.getUserMetadata().setPinnedTime(std::chrono::milliseconds(1700000000123));

    const Lucene::DocumentPtr document = documentOf(metadata);
    const Metadata back{LuceneDocReader(document)};
    EXPECT_TRUE(back.getUserMetadata().isFavourite());
    EXPECT_TRUE(back.getUserMetadata().isPinned());
    EXPECT_EQ(document->get(UserMetadata::FIELD_NAME_PINNED_TIME), L"1700000000123");
    EXPECT_EQ(back.getServerMetadata().getJson(), metadata.getServerMetadata().getJson());
    EXPECT_EQ(fieldsOf(back), fieldsOf(metadata));

    // A document without the fields gives absent values and no text.
    const Metadata empty{LuceneDocReader(Lucene::newDocument())};
    EXPECT_TRUE(fieldsOf(empty).empty());
}

TEST(Metadata, ArchiveRoundTrip)
{
    Metadata metadata(JsonWrapper(R"({"metadata": {"k": "v"}})"));
    metadata.getUserMetadata().setFavourite(true);
    metadata.getUserMetadata().setPinnedTime(std::chrono::milliseconds(-7));

    const std::string text = archived(metadata);
    const Metadata back = restored<Metadata>(text);
    EXPECT_EQ(fieldsOf(back), fieldsOf(metadata));
    EXPECT_EQ(archived(back), text);

    const Metadata unset(JsonWrapper("{}"));
    EXPECT_EQ(fieldsOf(restored<Metadata>(archived(unset))), fieldsOf(unset));
}

TEST(Metadata, UserRecordOfVersion0ReadsUnpinned)
{
    UserMetadataVersion0 old;
    old.favourite = true;
    const UserMetadata back = restored<UserMetadata>(archived(old));
    EXPECT_TRUE(back.isFavourite());
    EXPECT_FALSE(back.isPinned());
}

TEST(Metadata, PropertiesAreNameValueRecordsInKeyOrder)
{
    const ServerMetadata metadata(JsonWrapper(R"({"metadata": {"b": "2", "A": "1"}})"));
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& property : metadata.getMetadataProperties()) {
        listed.emplace_back(property->getName(), property->getValue());
        EXPECT_EQ(property->getString("name"), property->getName());
        EXPECT_EQ(property->getString("value"), property->getValue());
    }
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"b", "2"}}));
    EXPECT_TRUE(ServerMetadata().getMetadataProperties().empty());
}

TEST(Metadata, ServerRecordOfVersion0HoldsTextOnlyForTheEditionThatWroteIt)
{
    ServerMetadataVersion0 old;
    old.json = R"({"k": "v"})";
    const std::string text = archived(old);
    struct Case {
        std::string bundleId;
        std::string expected;
    };
    for (const Case& c : {Case{"com.velmor.Dunmerelith", old.json}, Case{"Dunmerelith", old.json},
                          Case{"com.velmor.docs", ""}, Case{"com.velmor.dunmerelith", ""}, Case{"unknown", ""}}) {
        const BundleDeviceInfo device(c.bundleId);
        EXPECT_EQ(restored<ServerMetadata>(text).getJson(), c.expected) << c.bundleId;
    }
}
