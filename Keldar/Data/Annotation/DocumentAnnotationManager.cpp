/*
 * Derives one path per node identity and builds the other operations on it; whether something
 * exists at that path is the only record that separate annotations exist. specifierFor turns this
 * into a path and format, exportNodeAnnotations moves a file between two managers' paths, and
 * upgradeNotebookAnnotations loads the separate file through an AnnotationSpecifier and writes its
 * bytes into the page. Both moving operations remove the old file as their last step, so an
 * earlier failure leaves it in place.
 */
#include "Keldar/Data/Annotation/DocumentAnnotationManager.h"

#include "Keldar/Data/Annotation/AnnotationSpecifier.h"
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/XML/NotebookHTML.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <stdexcept>

namespace {

const char* const kDocumentAnnotationManagerChannel = "DocumentAnnotationManager";

} // namespace

DocumentAnnotationManager::DocumentAnnotationManager() = default;

DocumentAnnotationManager::DocumentAnnotationManager(const boost::filesystem::path& basePath)
    : annotationFolder_(basePath / "Annotations")
{
    Zyr::filesystem::create_private_directories(annotationFolder_);
}

DocumentAnnotationManager::~DocumentAnnotationManager() = default;

std::string DocumentAnnotationManager::getFileNameFor(const NodeID& id) const
{
    // The identity LocalFile-7 gives LocalFile-7.annotation. Files already on disk are found only
    // by this name, so changing the pattern or the identity's text form would leave them unfound.
    return (boost::format("%1%.annotation") % id.toString()).str();
}

boost::filesystem::path DocumentAnnotationManager::getSavePath(const NodeID& id) const
{
    return annotationFolder_ / getFileNameFor(id);
}

bool DocumentAnnotationManager::hasAnnotationsFor(const NodeID& id) const
{
    return boost::filesystem::exists(getSavePath(id));
}

boost::shared_ptr<AnnotationSpecifier>
DocumentAnnotationManager::specifierFor(const boost::shared_ptr<const Node>& node)
{
    if (!node) {
        ZYR_ERROR(kDocumentAnnotationManagerChannel, "Unable to get node! Throwing NodeNotAvailable exception");
        BOOST_THROW_EXCEPTION(NodeNotAvailable());
    }
    const NodeID& id = node->getID();
    // Either sign is enough: a notebook content type on any kind of identity, or a notebook
    // identity whatever its content type.
    const bool notebook = node->getContentType() == ContentTypes::application_x_velmorlabs_notebook ||
                          id.getType() == NodeIDConcreteType<NodeIDTypes::NotebookFile_type>::type();
    if (notebook) {
        const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
        return boost::make_shared<AnnotationSpecifier>(id.clone(), data->getReadPath(),
                                                       AnnotationSpecifier::EmbeddedInNotebook);
    }
    // The format is settled now. A file written to the path later does not change this specifier,
    // so ask for a new one to see those annotations.
    boost::optional<AnnotationSpecifier::AnnotationFormat> format;
    if (hasAnnotationsFor(id)) {
        format = AnnotationSpecifier::SeparateFile;
    }
    return boost::make_shared<AnnotationSpecifier>(id.clone(), getSavePath(id), format);
}

void DocumentAnnotationManager::exportNodeAnnotations(const NodeID& target,
                                                      const boost::shared_ptr<DocumentAnnotationManager>& targetManager,
                                                      const NodeID& source)
{
    if (!hasAnnotationsFor(source)) {
        return;
    }
    const boost::filesystem::path from = getSavePath(source);
    const boost::filesystem::path to = targetManager->getSavePath(target);
    // Equal paths must end here, because the copy below refuses an existing target and would throw
    // on the file itself.
    if (from == to) {
        return;
    }
    boost::filesystem::copy_file(from, to, boost::filesystem::copy_options::none);
    // Reached only when the copy succeeded; if the removal itself throws, both files remain.
    Zyr::filesystem::remove(from);
}

void DocumentAnnotationManager::upgradeNotebookAnnotations(const NodeID& id,
                                                           const boost::filesystem::path& notebookPath)
{
    const boost::filesystem::path savePath = getSavePath(id);
    try {
        // Stays unset when there is no separate file; the notebook is still read and rewritten in
        // that case.
        boost::optional<Annotation::Data> annotations;
        if (hasAnnotationsFor(id)) {
            annotations =
                AnnotationSpecifier(id.clone(), savePath, AnnotationSpecifier::SeparateFile).loadAnnotations();
            // loadAnnotations swallows its own errors, so an unset result for an existing path
            // means the read failed. A zero-byte file gives a set, empty value and passes.
            if (!annotations) {
                // Embedding nothing and removing the file would lose its
                // annotations: both stay as they are for a later try.
                throw std::runtime_error("The separate annotation file could not be read");
            }
        }
        const LocalStorage storage;
        NotebookHTML notebook(storage.openRead(notebookPath, Zyr::Crypto::KeyType::BinaryData));
        if (!notebook.hasDocument()) {
            // Writing back a page that was not read would replace the notebook.
            throw std::runtime_error("The notebook could not be read");
        }
        // Must come before the write below, which puts out the notebook as it then stands. The
        // page is rewritten whatever the result; the result decides only whether the separate file
        // may go.
        const bool embedded = notebook.writeNotebookAnnotations(annotations);
        storage.openWrite(LocalStorage::makeTempPath(), Zyr::Crypto::KeyType::BinaryData, notebookPath,
                          LocalStorage::CreateNew, [&notebook](OutputStreamPtr out) { notebook.write(out); });
        // A page without head or body did not take the annotations: the
        // separate file stays their only copy.
        if (embedded) {
            Zyr::filesystem::remove(savePath);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDocumentAnnotationManagerChannel,
                          fmt::format("Exception upgrading notebook annotations at {0}", notebookPath.string()));
    }
}
