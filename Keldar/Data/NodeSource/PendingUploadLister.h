#pragma once
// PendingUploadLister: the data store's child-list filter of channel nodes,
// which adds the uploads still waiting for a folder. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildListFilter.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class PendingUploadLister : public ChildListFilter, public Zyr::Component {
public:
    ~PendingUploadLister() override = default;
};

using PendingUploadListerPtr = boost::shared_ptr<PendingUploadLister>;
