#pragma once
// AttachmentNames: the file names under which the attachments of one mail
// message are written into its expansion folder. The names come from the
// message file, so each goes through the utility library's one-component
// rule (SafeFileName); a name that another attachment already holds gets
// " (2)", " (3)", ... before its extension ("scan.jpg", "scan (2).jpg"), in
// attachment order, names that needed no change holding theirs first.
// Names that are already safe and unique stay as they are, the answer is
// pairwise distinct, and running the rule on its own answer changes nothing,
// so expanding the same message again yields the same names.
// Needs no core; any thread may call.

#include <string>
#include <vector>

namespace Pontrel::AttachmentNames {

// One name per input, in the same order.
std::vector<std::string> uniqueFileNames(const std::vector<std::string>& names);

} // namespace Pontrel::AttachmentNames
