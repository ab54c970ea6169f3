/*
 * Answers questions about one node's annotation bytes by going to the file system on each call, so
 * nothing read is cached. Path and format choose the route: if either is unset a query ends early,
 * SeparateFile reads the file as it is, and EmbeddedInNotebook runs the notebook query.
 * lastModifiedTime builds on hasAnnotations, and the copy functions lead to the by-value
 * copyAnnotationFile, which makes the checks.
 */
#include "Keldar/Data/Annotation/AnnotationSpecifier.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/XML/SimpleXMLProcessor.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/PosixTime.h"

#include <boost/filesystem/operations.hpp>

#include <fmt/ostream.h>

#include <array>
#include <stdexcept>

namespace {

const char* const kAnnotationSpecifierChannel = "AnnotationSpecifier";
constexpr std::size_t kAnnotationChunkBytes = 4096;

std::string annotationPathText(const boost::optional<boost::filesystem::path>& path)
{
    return path ? path->string() : std::string("none");
}

} // namespace

const std::string AnnotationSpecifier::NOTEBOOK_QUERY = "/html/body/script[@id='velmorlabs-notebook-annotations']";

AnnotationSpecifier::AnnotationSpecifier() = default;

AnnotationSpecifier::AnnotationSpecifier(const NodeIDPtr& nodeID)
{
    nodeID_ = nodeID;
}

AnnotationSpecifier::AnnotationSpecifier(const NodeIDPtr& nodeID, boost::optional<boost::filesystem::path> path,
                                         boost::optional<AnnotationFormat> format)
    : path_(std::move(path)), format_(format)
{
    nodeID_ = nodeID;
}

AnnotationSpecifier::AnnotationSpecifier(const AnnotationSpecifier& other)
    : nodeID_(other.nodeID_), path_(other.path_), format_(other.format_)
{
}

AnnotationSpecifier::~AnnotationSpecifier() = default;

bool AnnotationSpecifier::hasAnnotations()
{
    if (!path_ || !boost::filesystem::exists(*path_) || !format_) {
        return false;
    }
    switch (*format_) {
    case SeparateFile:
        // Existence is enough: a zero-byte file counts as annotations, and loadAnnotations gives a
        // set but empty value for it.
        return true;
    case EmbeddedInNotebook: {
        const boost::optional<Annotation::Data> bytes =
            SimpleXMLProcessor::bytesForQuery(*path_, Zyr::Crypto::KeyType::BinaryData, NOTEBOOK_QUERY);
        // An element that decodes to no bytes counts as none here, although loadAnnotations
        // returns it as set and empty.
        return bytes && !bytes->empty();
    }
    }
    return false;
}

boost::optional<boost::filesystem::path> AnnotationSpecifier::getAnnotationPath() const
{
    return path_;
}

boost::optional<Annotation::Data> AnnotationSpecifier::loadAnnotations() const
{
    try {
        if (!path_ || !boost::filesystem::exists(*path_) || !format_) {
            return boost::none;
        }
        if (*format_ == EmbeddedInNotebook) {
            return SimpleXMLProcessor::bytesForQuery(*path_, Zyr::Crypto::KeyType::BinaryData, NOTEBOOK_QUERY);
        }
        if (*format_ != SeparateFile) {
            return boost::none;
        }
        const boost::uintmax_t size = boost::filesystem::file_size(*path_);
        const InputStreamPtr stream = LocalStorage().openRead(*path_, Zyr::Crypto::KeyType::Unencrypted);
        std::istream& in = stream->get();
        Annotation::Data data;
        data.reserve(static_cast<std::size_t>(size));
        std::array<char, kAnnotationChunkBytes> chunk{};
        // A 10000-byte file arrives as 4096, 4096 and 1808 bytes; one of exactly 8192 needs a
        // third read that yields 0 bytes and sets eof. The size taken above only sizes the
        // reservation.
        while (!in.eof()) {
            in.read(chunk.data(), chunk.size());
            // The last read comes up short and sets both eof and fail, so fail is an error only
            // without eof.
            if (in.bad() || (in.fail() && !in.eof())) {
                throw std::runtime_error("Reading the annotation file failed");
            }
            data.insert(data.end(), chunk.data(), chunk.data() + in.gcount());
        }
        return data;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kAnnotationSpecifierChannel, "Exception loading annotations");
        return boost::none;
    }
}

void AnnotationSpecifier::clearAnnotations()
{
    // Without the format test, an embedded specifier would delete the notebook itself.
    if (path_ && format_ && *format_ == SeparateFile) {
        Zyr::filesystem::remove(*path_);
    }
}

boost::optional<boost::posix_time::ptime> AnnotationSpecifier::lastModifiedTime()
{
    if (!hasAnnotations()) {
        return boost::none;
    }
    // hasAnnotations answered true, so path_ is set; an override that answers true without a path
    // would break this dereference.
    const std::time_t seconds = boost::filesystem::last_write_time(*path_);
    return Time::toLocalPtime(Time::epoch + boost::posix_time::seconds(static_cast<long>(seconds)));
}

void AnnotationSpecifier::copyAnnotationFile(AnnotationSpecifier from, AnnotationSpecifier to)
{
    // A notebook source is turned away too, since copying its file would copy the whole page.
    if (!from.format_ || *from.format_ != SeparateFile) {
        ZYR_WARN(kAnnotationSpecifierChannel,
                 "Couldn't copy annotations from NodeID type {0} to type {1}: no format specified on {0}",
                 from.getNodeID(), to.getNodeID());
        return;
    }
    // Only the target's path matters; its format is not looked at, so a target that has no file
    // yet will do.
    if (!from.path_ || !to.path_ || !boost::filesystem::exists(*from.path_)) {
        ZYR_WARN(kAnnotationSpecifierChannel, "Couldn't copy annotations from {0}", annotationPathText(from.path_));
        return;
    }
    // copy_file does not create folders, so the parent must exist first.
    Zyr::filesystem::create_private_directories(to.path_->parent_path());
    boost::filesystem::copy_file(*from.path_, *to.path_, boost::filesystem::copy_options::none);
    ZYR_DEBUG(kAnnotationSpecifierChannel, "Copied {0} to {1}", from.path_->string(), to.path_->string());
}

void AnnotationSpecifier::copyAnnotationFile(const boost::shared_ptr<AnnotationSpecifier>& from,
                                             const boost::shared_ptr<AnnotationSpecifier>& to)
{
    if (from && to) {
        // Goes through the virtual method so that a derived source can replace the copying.
        from->copyAnnotationFileTo(*to);
    }
}

void AnnotationSpecifier::copyAnnotationFileTo(AnnotationSpecifier& target)
{
    copyAnnotationFile(*this, target);
}
