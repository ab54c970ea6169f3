#pragma once
// ItemProgressStage: a progress stage whose progress follows from counts of
// items (files, nodes or bytes): (done + fraction of the item in hand) /
// total, 0 while the total is 0, clamped to [0, 1]. A stage may have a
// parent item stage; it then stands for one of the parent's items in hand,
// and every change of the child's progress becomes that item's fraction in
// the parent, up the whole chain; the fractions of several children in hand
// at once add up. The child never changes the parent's counts: its owner
// calls doneItem on the parent when the item is finished (with the child,
// when others may still be in hand), or endChild when it ends unfinished.
//
// Counts are 64-bit, so byte-counting stages of transfers of 2 GiB and more
// report true counts and sizes.
//
// Any thread may call any operation. Each stage's counts are guarded by its
// own (non-recursive) item lock, held while the change runs up the chain:
// item locks are taken child before parent, and no stage lock is held while
// an item lock is taken. Always held by boost::shared_ptr; a child keeps its
// parent alive.

#include "Keldar/Interface/ProgressStage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class ItemProgressStage : public ProgressStage {
public:
    ItemProgressStage(std::string name, StageType type, boost::shared_ptr<ItemProgressStage> parent = {});

    // One more item to do.
    void addItem();
    // One item finished; the total is not raised, so finishing more items
    // than announced leaves the progress at 1. Every fraction in hand goes.
    void doneItem();
    // The child's item finished: its fraction goes, the others' stay, and
    // what the child reports later no longer counts here.
    void doneItem(const ItemProgressStage& child);
    // The child's item ended unfinished: as doneItem(child) without the
    // count.
    void endChild(const ItemProgressStage& child);
    // Several items finished; the total grows to the done count when it is
    // smaller. A count of 0 or less changes nothing but recomputes.
    void advance(std::int64_t count);
    // Inconsistent counts (negative done, done above total) are reported as
    // failed assertions and stored all the same.
    void reset(std::int64_t newDone, std::int64_t newTotal);
    // The fraction of the item in hand, clamped to [0, 1].
    void setCurrentItemProgress(float fraction);

    std::int64_t getDoneItems() const;
    std::int64_t getTotalItems() const;

    // Done and total as byte sizes in the one unit the larger calls for.
    std::pair<std::string, std::string> getFormattedSizePair() const;
    std::string formattedSizeDoneItems() const;
    std::string formattedSizeTotalItems() const;

private:
    // Each runs with this stage's item lock held.
    void updateProgress();
    void takeChildProgress(const ItemProgressStage& child, float fraction);
    void dropChild(const ItemProgressStage& child);
    // The item in hand becomes the children's fractions added up.
    void settleChildren();

    mutable std::mutex itemMutex_;
    std::int64_t totalItems_ = 0;
    std::int64_t doneItems_ = 0;
    float currentItemProgress_ = 0.0f;
    // The fractions of the children in hand, by child id.
    std::map<std::int64_t, float> childProgress_;
    const boost::shared_ptr<ItemProgressStage> parent_;
    // Set, under the parent's item lock, once the parent stopped counting
    // this stage.
    mutable std::atomic<bool> detached_{false};
};

using ItemProgressStagePtr = boost::shared_ptr<ItemProgressStage>;
