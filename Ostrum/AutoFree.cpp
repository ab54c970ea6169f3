#include "Ostrum/AutoFree.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

void AutoFreeRelease<_xmlDoc>::release(_xmlDoc* p)
{
    xmlFreeDoc(p);
}

void AutoFreeRelease<_xmlXPathContext>::release(_xmlXPathContext* p)
{
    xmlXPathFreeContext(p);
}

void AutoFreeRelease<_xmlXPathObject>::release(_xmlXPathObject* p)
{
    xmlXPathFreeObject(p);
}
