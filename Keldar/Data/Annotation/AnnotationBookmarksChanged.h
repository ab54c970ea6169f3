#pragma once
// AnnotationBookmarksChanged: the bookmarks among a document's annotations
// changed. A plain event about no object, for the user interface's bookmark
// lists; nothing in the core raises it yet.

#include "Ostrum/Event.h"

class AnnotationBookmarksChanged : public Event {};
