/*
 * Chooses the title colour of an outline cell: titleColor asks the item what it is, and
 * titleColorFor turns the answers into a colour.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LocationOutlineViewCell.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

LocationOutlineViewCell::LocationOutlineViewCell(ItemLookup lookup, QObject* parent)
    : OutlineViewCell(std::move(lookup), parent)
{
}

QColor LocationOutlineViewCell::titleColorFor(bool selected, bool indicateNonWritable, bool writable, bool file)
{
    // Tested before the selection, so a selected file is light grey, not white.
    if (indicateNonWritable && (!writable || file)) {
        return QColor(Qt::lightGray);
    }
    return selected ? QColor(Qt::white) : QColor(Qt::black);
}

QColor LocationOutlineViewCell::titleColor(const Pontrel::NodeItem& item, bool selected) const
{
    // The bridge's queries are not const; the item is only read.
    auto& read = const_cast<Pontrel::NodeItem&>(item);
    if (!indicateNonWritable_) {
        // Fixed answers are passed, so the item is not queried at all.
        return titleColorFor(selected, false, true, false);
    }
    return titleColorFor(selected, true, read.isWritable(), read.isFile());
}
