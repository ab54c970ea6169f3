// The pictures of node items: the program's named images, the icon theme's
// type icons chosen by content type, then extension, then the empty type,
// and the folder icons; once more in a real window under Xvfb.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/Qt/ScratchXdgTree.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using namespace VelmorTest;

// Resolves the nodes it was given, for every class it is registered for.
class IconNodeSource : public NodeSource {
public:
    // The key is the identity's text form, which lets one map serve identities of different
    // classes. An identity that was not added gives a null node, and the lock lets a lookup on
    // another thread run beside add.
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = nodes_.find(id.toString());
        return found == nodes_.end() ? NodePtr() : found->second;
    }
    void add(const NodePtr& node)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Adding the same identity again replaces the earlier node, so a test may build an item
        // for one case twice.
        nodes_[node->getID().toString()] = node;
    }

private:
    std::mutex mutex_;
    std::map<std::string, NodePtr> nodes_;
};

// The plain description of one node, which itemFor turns into a real node and an item. An empty
// string stands for a property the row leaves out.
struct IconCase {
    const char* what;
    NodeIDPtr id;
    const char* nodeType;
    const char* contentType;
    const char* channelPath;
    const char* icon;
};

// Written as red, green and blue without alpha, the form centre() returns. The four values differ,
// so the colour at the middle of a picture tells which icon was chosen.
const std::uint32_t kPdfColour = 0xc0392b;
const std::uint32_t kOdtColour = 0x2980b9;
const std::uint32_t kEmptyTypeColour = 0x7f8c8d;
const std::uint32_t kFolderResourceColour = 0x27ae60;

// A private icon theme and resource folder (the shipped images and a
// Folder.png made here), and nodes the items resolve to.
class NodeItemOSXIconTest : public ::testing::Test {
protected:
    // The theme icons, the resource folder and the environment variable are in place before a test
    // asks for its first picture. The Qt application comes first because pixmaps need one.
    void SetUp() override
    {
        qtApplication();
        Pontrel::InteropInit::load();
        xdg.addThemeIcon("application-pdf", kPdfColour);
        xdg.addThemeIcon("application-vnd.oasis.opendocument.text", kOdtColour);
        xdg.addThemeIcon("application-x-generic", kEmptyTypeColour);
        fs::create_directories(resources / "Images");
        const fs::path shipped = fs::path(sourceDir()) / "OSX/VelmorDocsOSX/VelmorDocsOSX/Resources/Images";
        for (const fs::directory_entry& image : fs::directory_iterator(shipped)) {
            // Working on copies lets Folder.png be added beside the images without touching the
            // source tree.
            fs::copy_file(image.path(), resources / "Images" / image.path().filename());
        }
        QImage folder(48, 48, QImage::Format_ARGB32);
        folder.fill(QColor::fromRgb(kFolderResourceColour));
        ASSERT_TRUE(folder.save(QString::fromStdString((resources / "Images" / "Folder.png").string())));
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned. If the variable was not set, the optional stays empty and TearDown removes the
        // variable instead of restoring it.
        if (const char* old = std::getenv("VELMOR_RESOURCE_DIR")) {
            oldResources = old;
        }
        ::setenv("VELMOR_RESOURCE_DIR", resources.c_str(), 1);

        TestApplication::instance().setDataStore(boost::make_shared<FakeDataStore>());
        NodeFactory::setSharedInstance(factory);
        // These are the identity classes the rows below use. One source can answer for all of them
        // because it looks nodes up by the identity's text.
        for (const NodeClass& nodeClass : {NodeClasses::ChannelNode, NodeClasses::BrowseLibraryGroup,
                                           NodeClasses::BrowseLibrary, NodeClasses::RecentHistory}) {
            factory->registerNodeSourceFor(&source, nodeClass);
        }
    }
    void TearDown() override
    {
        // The source is a member of the fixture and dies with it, while the factory was made the
        // shared instance, so the registration must end here.
        factory->unregister(static_cast<const NodeSource*>(&source));
        TestApplication::instance().setDataStore(nullptr);
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
        if (oldResources) {
            ::setenv("VELMOR_RESOURCE_DIR", oldResources->c_str(), 1);
        } else {
            ::unsetenv("VELMOR_RESOURCE_DIR");
        }
    }

    // The item is given just the identity. The node therefore has to be added to the source first,
    // so that the item can find it again through the factory, with its type, path and icon already
    // filled in.
    std::shared_ptr<Pontrel::NodeItem> itemFor(const IconCase& c)
    {
        const NodePtr node = boost::make_shared<Node>(*c.id, c.what);
        node->setNodeType(c.nodeType);
        node->setContentType(c.contentType);
        node->setChannelPath(c.channelPath);
        node->setIcon(c.icon);
        source.add(node);
        return NodeItemCore2::createWithPtr(node->getIDPtr());
    }

    // Samples one pixel in the middle of a 32 by 32 rendering and drops the alpha byte, so an
    // opaque 0xffc0392b becomes 0xc0392b and can be compared with the colour constants.
    static QRgb centre(const QIcon& icon)
    {
        return icon.pixmap(32, 32).toImage().pixel(16, 16) & 0xffffff;
    }
    // Renders an image from the resource folder through QIcon at the same size as the icons under
    // test, so that whole pictures can be compared. The name may also be Folder.png, which SetUp
    // draws itself.
    QImage shipped(const std::string& name) const
    {
        return QIcon(QString::fromStdString((resources / "Images" / name).string())).pixmap(32, 32).toImage();
    }

    ScratchXdgTree xdg;
    // Declared before resources, whose initialiser reads its path; members are initialised in the
    // order of declaration.
    TempDir scratch;
    fs::path resources = scratch.path() / "resources";
    std::optional<std::string> oldResources;
    IconNodeSource source;
    const NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
};

const NodeIDPtr channelNode(NodeID::value_t value)
{
    return NodeID::makeChannelNodeID(value);
}

TEST_F(NodeItemOSXIconTest, AFileShowsItsTypesThemeIconByContentTypeThenExtension)
{
    struct Row {
        IconCase node;
        std::uint32_t colour;
    };
    // The rows take the clues away one at a time. Budget has a known content type and no
    // extension, giving 0xc0392b; Minutes has an unknown type, so .odt gives 0x2980b9; Notes has
    // neither and falls to the empty type's 0x7f8c8d. Report names an icon, yet its extension
    // still decides.
    const Row rows[] = {
        {{"Budget", channelNode(1), "FILE", "application/pdf", "/Budget", ""}, kPdfColour},
        // A type no database knows: the extension decides.
        {{"Minutes", channelNode(2), "FILE", "application/x-velmor-unknown", "/Minutes.odt", ""}, kOdtColour},
        {{"Notes", channelNode(3), "FILE", "", "/Notes", ""}, kEmptyTypeColour},
        // The ordinary file resource is not one of the program's images.
        {{"Report", channelNode(4), "FILE", "", "/Report.odt", "r:DefaultFile.png"}, kOdtColour},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node.what);
        const auto item = itemFor(row.node);
        ASSERT_TRUE(item);
        const QIcon icon = NodeItemOSX::icon(*item);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(centre(icon), row.colour);
        // The browse cell goes through another function but has to arrive at the same icon.
        EXPECT_EQ(centre(NodeItemOSX::tempPOCBrosweCellIcon(*item)), row.colour);
    }
}

TEST_F(NodeItemOSXIconTest, TheProgramsNamedImagesWinAndFoldersFallBackToTheDesktopsFolder)
{
    // The expected picture for each folder without a usable image of its own. It is checked for
    // null first, because two null images compare equal and the rows would then prove nothing.
    const QImage folder = NodeItemOSX::defaultFolderIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(folder.isNull());
    const QImage folderResource = shipped("Folder.png");
    struct Row {
        IconCase node;
        QImage expected;
    };
    // Plans names an image that exists and gets it, while Archive names a missing one and falls
    // back just as Old does, which names none. The two library rows and Recent share the node type
    // and leave type, path and icon empty; apart from their titles they differ in identity, and
    // that picks their pictures.
    const std::vector<Row> rows = {
        {{"Plans", channelNode(10), "FOLDER", "", "/Plans", "r:Folder.png"}, folderResource},
        {{"Archive", channelNode(11), "FOLDER", "", "/Archive", "r:NoSuchImage.png"}, folder},
        {{"Old", channelNode(12), "FOLDER", "", "/Old", ""}, folder},
        // A type the theme has no icon for: the program's document.
        {{"Readme", channelNode(13), "FILE", "text/plain", "/Readme.txt", ""}, shipped("generic-document.svg")},
        {{"All Libraries", boost::make_shared<NodeIDConcreteType<NodeIDTypes::BrowseLibraryGroup_type>>(3), "FOLDER",
          "", "", ""},
         shipped("BrowseLibrariesRoot.svg")},
        {{"Finance", boost::make_shared<NodeIDConcreteType<NodeIDTypes::BrowseLibrary_type>>(7), "FOLDER", "", "", ""},
         shipped("icon_browse_library.svg")},
        {{"Recent", boost::make_shared<NodeIDConcreteType<NodeIDTypes::RecentHistory_type>>(1), "FOLDER", "", "", ""},
         shipped("icon_recent_range.svg")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node.what);
        // Guards against an image missing from the resource folder, whose null picture would match
        // an equally null icon.
        ASSERT_FALSE(row.expected.isNull());
        const auto item = itemFor(row.node);
        ASSERT_TRUE(item);
        EXPECT_EQ(NodeItemOSX::icon(*item).pixmap(32, 32).toImage(), row.expected);
    }
    // The row check alone could not tell the two apart if the desktop's folder happened to look
    // like Folder.png, so the green fill is checked as well. This builds the item for identity 10
    // a second time.
    EXPECT_EQ(centre(NodeItemOSX::icon(*itemFor(rows[0].node))), kFolderResourceColour);

    // Nothing without a node.
    const auto unknown = NodeItemCore2::createWithPtr(channelNode(404));
    // Identity 404 was never added to the source, so the item exists but its node lookup gives
    // null, and each of the three pictures must come back null rather than fail.
    EXPECT_TRUE(NodeItemOSX::icon(*unknown).isNull());
    EXPECT_TRUE(NodeItemOSX::tempPOCBrosweCellIcon(*unknown).isNull());
    EXPECT_TRUE(NodeItemOSX::previewImage(*unknown, QSize(64, 64)).isNull());
}

// The same pictures in a list on a real display, saved for a person to
// look at.
class NodeItemOSXOnX11 : public NodeItemOSXIconTest {
protected:
    // The display has to be up before Qt connects to it, and the xcb application is requested
    // before the base SetUp, which asks for an application too.
    void SetUp() override
    {
        ASSERT_TRUE(server.running());
        qtApplicationOn("xcb");
        NodeItemOSXIconTest::SetUp();
    }
    XvfbServer server;
};

TEST_F(NodeItemOSXOnX11, TheIconsShowInAListWindow)
{
    const IconCase cases[] = {
        {"Budget.pdf", channelNode(1), "FILE", "application/pdf", "/Budget.pdf", ""},
        {"Minutes.odt", channelNode(2), "FILE", "application/x-velmor-unknown", "/Minutes.odt", ""},
        {"Notes", channelNode(3), "FILE", "", "/Notes", ""},
        {"Plans (Folder.png)", channelNode(10), "FOLDER", "", "/Plans", "r:Folder.png"},
        {"Archive", channelNode(11), "FOLDER", "", "/Archive", ""},
        {"All Libraries", boost::make_shared<NodeIDConcreteType<NodeIDTypes::BrowseLibraryGroup_type>>(3), "FOLDER", "",
         "", ""},
        {"Readme.txt", channelNode(13), "FILE", "text/plain", "/Readme.txt", ""},
    };
    {
        // The inner scope destroys the window and its icons before endQtApplication runs below,
        // because widgets must not outlive the application.
        QListWidget list;
        list.setIconSize(QSize(32, 32));
        for (const IconCase& c : cases) {
            const auto item = itemFor(c);
            ASSERT_TRUE(item);
            const QIcon icon = NodeItemOSX::icon(*item);
            EXPECT_FALSE(icon.isNull()) << c.what;
            // The list takes ownership of the new entry.
            list.addItem(new QListWidgetItem(icon, QString::fromLatin1(c.what)));
        }
        list.resize(320, 300);
        list.show();
        // Until the window is exposed nothing need have been painted, and the grab could come out
        // blank.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        EXPECT_FALSE(grabTestPng(list, "NodeItemOSX-icons").empty());
    }
    endQtApplication();
}

} // namespace
