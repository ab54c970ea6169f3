#pragma once
// DocumentAnnotationManager: keeps the annotation files of nodes under one
// base folder (one manager per data store, one for local documents). This
// is the part the node model reaches. Any thread may call it.

#include "Ostrum/Component.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/shared_ptr.hpp>

class AnnotationSpecifier;
class Node;

class DocumentAnnotationManager : public Zyr::Component {
public:
    // specifierFor was given no node.
    class NodeNotAvailable : public virtual Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    ~DocumentAnnotationManager() override = default;

    // The specifier of the node's annotations; NodeNotAvailable for a null
    // node.
    virtual boost::shared_ptr<AnnotationSpecifier> specifierFor(const boost::shared_ptr<const Node>& node) = 0;
};

using DocumentAnnotationManagerPtr = boost::shared_ptr<DocumentAnnotationManager>;
