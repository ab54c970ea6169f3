// The forms source's operations that this version does not offer yet: form
// instance queries and creation, saving, submitting, loading and removing
// form data, resources and schemas. Each fails loudly instead of answering
// as if it had worked; the event handlers ignore their events until the
// source keeps form data to react for.

#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Ostrum/ExceptionBase.h"

namespace {

class FormsOperationUnavailable : public Zyr::ExceptionBase {
public:
    using Zyr::ExceptionBase::ExceptionBase;
};

[[noreturn]] void formsOperationUnavailable(const char* operation)
{
    BOOST_THROW_EXCEPTION(FormsOperationUnavailable(std::string("FormsSource::") + operation
                                                    + " is not available in this version"));
}

} // namespace







void FormsSourceImpl::saveInstanceData(NodeIDPtr, NodeIDPtr, const std::string&)
{
    formsOperationUnavailable("saveInstanceData");
}

std::string FormsSourceImpl::submitInstanceData(NodeIDPtr, NodeIDPtr, const std::string&)
{
    formsOperationUnavailable("submitInstanceData");
}

std::string FormsSourceImpl::loadInstanceData(NodeIDPtr, NodeIDPtr)
{
    formsOperationUnavailable("loadInstanceData");
}

void FormsSourceImpl::deleteSyncedFormInstance(NodeIDPtr, NodeIDPtr)
{
    formsOperationUnavailable("deleteSyncedFormInstance");
}

void FormsSourceImpl::removeInstanceData(NodeIDPtr, NodeIDPtr)
{
    formsOperationUnavailable("removeInstanceData");
}











void FormsSourceImpl::onNodePropertiesUpdated(const EventPtr&) {}

void FormsSourceImpl::onNodeSourceUploadFailed(const EventPtr&) {}

void FormsSourceImpl::onNodeDeleted(const EventPtr&) {}

