#pragma once
// AttachmentNames: the file names under which the attachments of one mail
// message are written into its expansion folder, and the writing itself. The
// names come from the message file, so each goes through the utility
// library's one-component rule (SafeFileName); a name that another
// attachment already holds gets " (2)", " (3)", ... before its extension
// ("scan.jpg", "scan (2).jpg"), in attachment order, names that needed no
// change holding theirs first. The page's own name (pageFileName) is
// reserved: an attachment of that name is numbered like a repeat. Names that
// are already safe, unique and not reserved stay as they are, the answer is
// pairwise distinct, and running the rule on its own answer changes nothing,
// so expanding the same message again yields the same names.
// Needs no core; any thread may call.

#include "Halvik/Platform/Filesystem/FilePath.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Halvik {
class OutlookAttachment;
class OutlookMessageFields;
} // namespace Halvik

namespace Pontrel::AttachmentNames {

// The message rendered as a page, beside its attachments.
inline const std::string pageFileName = "__index.html";

// One name per input, in the same order.
std::vector<std::string> uniqueFileNames(const std::vector<std::string>& names);

// The long file name, else the short one; empty without either.
std::string fileNameOf(const Halvik::OutlookAttachment& attachment);

// A copy of the message with every file attachment under its final name, so
// that the page's inline images, the written files and the members' titles
// all agree. The message and its attachments stay as they are: an embedded
// message may be expanded on several threads at once.
std::shared_ptr<Halvik::OutlookMessageFields> withFinalFileNames(const Halvik::OutlookMessageFields& msg);

// The attachment file folder / name: written with what read gives when no
// file of that name is there, else left as it is. Throws BaseError, writing
// nothing, unless the name is one safe component naming an entry directly
// inside the folder other than the page; read's and the write's failures
// pass on.
Halvik::FilePathPtr writeAttachmentFile(const Halvik::FilePathPtr& folder, const std::string& name,
                                        const std::function<Halvik::BytesPtr()>& read);

} // namespace Pontrel::AttachmentNames
