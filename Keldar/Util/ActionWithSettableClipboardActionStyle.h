#pragma once
// ActionWithSettableClipboardActionStyle: an action whose clipboard style
// the user can switch (copy or move) in its confirmation dialog.

#include "Keldar/Util/ClipboardHelper.h"

class ActionWithSettableClipboardActionStyle {
public:
    virtual ~ActionWithSettableClipboardActionStyle() = default;
    virtual ClipboardActionStyle getClipboardActionStyle() const = 0;
    virtual void setClipboardActionStyle(ClipboardActionStyle style) = 0;
};
