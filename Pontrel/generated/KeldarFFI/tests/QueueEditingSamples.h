#pragma once
// Sample objects for the generated layout checks of the transfer-queue and
// editing families: the real classes where they only need a store folder
// (a scratch store removed when the process ends), inert doubles of the
// abstract ones.

#include "Keldar/Data/PdfAttachmentSource.h"
#include "Keldar/Data/TextFileQueueManager.h"
#include "Keldar/Security/AuditLogQueueImpl.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/tests/TestApplication.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

namespace KeldarFFISamples {

// A data store over a scratch folder of its own; the folder goes with the
// process.
inline const boost::shared_ptr<VelmorTest::FakeDataStore>& scratchStore()
{
    struct Scratch {
        Scratch()
        {
            store->basePath = boost::filesystem::temp_directory_path()
                / boost::filesystem::unique_path("keldarffi-samples-%%%%-%%%%-%%%%");
            boost::filesystem::create_directories(store->basePath);
        }
        ~Scratch()
        {
            boost::system::error_code ignored;
            boost::filesystem::remove_all(store->basePath, ignored);
        }
        boost::shared_ptr<VelmorTest::FakeDataStore> store = boost::make_shared<VelmorTest::FakeDataStore>();
    };
    static Scratch scratch;
    return scratch.store;
}

class InertTextFileQueue : public TextFileQueueManager {
public:
    InertTextFileQueue() : TextFileQueueManager(scratchStore(), scratchStore()->basePath / "Inert", "entries") {}
    RequestPtr makeRequest() override { return {}; }
    void queueEmptied() override {}
};

class InertPdfAttachmentSource : public PdfAttachmentSource {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    void init() override {}
    void shutdown() override {}
    void storePdfAttachments(const NodePtr&, const boost::shared_ptr<PdfAttachments>&) override {}
    boost::filesystem::path pathToNodeData(const NodeID&) override { return {}; }
    void requestForAttachmentData(const Node&, const boost::shared_ptr<NodeData>&) override {}
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
    void uploadPdfAttachment(const NodeIDPtr&, const std::string&) override {}
};

inline boost::shared_ptr<TextFileQueueManager> textFileQueue() { return boost::make_shared<InertTextFileQueue>(); }

inline boost::shared_ptr<AuditLogQueue> auditLogQueue() { return boost::make_shared<AuditLogQueueImpl>(scratchStore()); }

inline boost::shared_ptr<EditingManager> editingManager() { return EditingManager::make(scratchStore()); }

inline boost::shared_ptr<PdfAttachmentSource> pdfAttachmentSource()
{
    return boost::make_shared<InertPdfAttachmentSource>();
}

} // namespace KeldarFFISamples
