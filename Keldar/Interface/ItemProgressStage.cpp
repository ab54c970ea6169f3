#include "Keldar/Interface/ItemProgressStage.h"

#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Format.h"

#include <algorithm>

ItemProgressStage::ItemProgressStage(std::string name, StageType type, boost::shared_ptr<ItemProgressStage> parent)
    : ProgressStage(std::move(name), type)
    , parent_(std::move(parent))
{
}

void ItemProgressStage::addItem()
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    ++totalItems_;
    updateProgress();
}

void ItemProgressStage::doneItem()
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    ++doneItems_;
    currentItemProgress_ = 0.0f;
    childProgress_.clear();
    updateProgress();
}

void ItemProgressStage::doneItem(const ItemProgressStage& child)
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    ++doneItems_;
    dropChild(child);
}

void ItemProgressStage::endChild(const ItemProgressStage& child)
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    dropChild(child);
}

void ItemProgressStage::advance(std::int64_t count)
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    if (count > 0) {
        doneItems_ += count;
        totalItems_ = std::max(totalItems_, doneItems_);
        currentItemProgress_ = 0.0f;
        childProgress_.clear();
    }
    updateProgress();
}

void ItemProgressStage::reset(std::int64_t newDone, std::int64_t newTotal)
{
    ZYR_ASSERT(newDone >= 0);
    ZYR_ASSERT(newDone <= newTotal);
    const std::lock_guard<std::mutex> lock(itemMutex_);
    doneItems_ = newDone;
    totalItems_ = newTotal;
    currentItemProgress_ = 0.0f;
    childProgress_.clear();
    updateProgress();
}

void ItemProgressStage::setCurrentItemProgress(float fraction)
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    currentItemProgress_ = std::clamp(fraction, 0.0f, 1.0f);
    updateProgress();
}

std::int64_t ItemProgressStage::getDoneItems() const
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    return doneItems_;
}

std::int64_t ItemProgressStage::getTotalItems() const
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    return totalItems_;
}

std::pair<std::string, std::string> ItemProgressStage::getFormattedSizePair() const
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    return Format::getFormattedSizePair(doneItems_, totalItems_);
}

std::string ItemProgressStage::formattedSizeDoneItems() const
{
    return Format::getFormattedSize(getDoneItems());
}

std::string ItemProgressStage::formattedSizeTotalItems() const
{
    return Format::getFormattedSize(getTotalItems());
}

void ItemProgressStage::updateProgress()
{
    const float progress = totalItems_ == 0
        ? 0.0f
        : (currentItemProgress_ + static_cast<float>(doneItems_)) / static_cast<float>(totalItems_);
    setStageProgress(progress);
    if (parent_) {
        parent_->takeChildProgress(*this, std::clamp(getStageProgress(), 0.0f, 1.0f));
    }
}

void ItemProgressStage::takeChildProgress(const ItemProgressStage& child, float fraction)
{
    const std::lock_guard<std::mutex> lock(itemMutex_);
    if (child.detached_) {
        return;
    }
    childProgress_[child.getID()] = fraction;
    settleChildren();
}

void ItemProgressStage::dropChild(const ItemProgressStage& child)
{
    if (child.parent_.get() == this) {
        child.detached_ = true;
    }
    childProgress_.erase(child.getID());
    settleChildren();
}

void ItemProgressStage::settleChildren()
{
    float inHand = 0.0f;
    for (const auto& [id, part] : childProgress_) {
        inHand += part;
    }
    currentItemProgress_ = inHand;
    updateProgress();
}
