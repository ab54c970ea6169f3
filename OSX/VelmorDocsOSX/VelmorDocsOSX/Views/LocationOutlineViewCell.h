#pragma once
// LocationOutlineViewCell: the name column of the location choosers, an
// outline cell that, while indicateNonWritable is on (as made), draws the
// places a document cannot be put in light grey: a read-only item and any
// file, selected or not. With it off only the selection changes the colour.
//
// Threads: the GUI thread only.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

class LocationOutlineViewCell : public OutlineViewCell {
public:
    explicit LocationOutlineViewCell(ItemLookup lookup, QObject* parent = nullptr);

    bool indicateNonWritable() const { return indicateNonWritable_; }
    void setIndicateNonWritable(bool value) { indicateNonWritable_ = value; }

    static QColor titleColorFor(bool selected, bool indicateNonWritable, bool writable, bool file);

protected:
    QColor titleColor(const Pontrel::NodeItem& item, bool selected) const override;

private:
    bool indicateNonWritable_ = true;
};
