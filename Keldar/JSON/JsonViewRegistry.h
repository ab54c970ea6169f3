#pragma once
// Keeps views of nested objects safe. A view (the wrapper that getSubObject
// returns) points at an object inside another document. It owns that
// document through an aliasing pointer, so dropping the parent never frees
// what the view reads; and when a member holding viewed objects is replaced
// or erased through a JsonWrapper, the removed value is not freed but
// detached: the views keep it alive and go on working on it, while the
// parent carries the new value. Changes made through a view before the
// replacement show in the parent as before.
//
// Limit: changes made through the raw object (getRawObject,
// getOrCreateRawSubObject) bypass this and must not replace a member that a
// view uses. Thread-safe: one process-wide registry under its own mutex.

#include "Keldar/JSON/JsonValue.h"

#include <boost/shared_ptr.hpp>

class JsonViewRegistry {
public:
    JsonViewRegistry() = delete;

    // A shared pointer to `nested` that keeps `owner` (the object whose tree
    // holds `nested`) alive, and `nested` itself once it is detached.
    static boost::shared_ptr<JsonObject> makeView(const boost::shared_ptr<JsonObject>& owner,
                                                  JsonObject& nested);

    // Takes a value just removed from a document. Objects inside it that a
    // view still uses stay alive with those views; the rest is freed.
    static void release(JsonValue&& removed);
};
