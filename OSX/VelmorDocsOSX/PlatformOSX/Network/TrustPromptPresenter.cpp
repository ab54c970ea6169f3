/*
 * Keeps the process-wide presenter in one slot behind a mutex; the fallback stored when that slot
 * is empty answers cancel synchronously, on the thread that calls present().
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <mutex>

namespace {

std::mutex presenterMutex;

boost::shared_ptr<TrustPromptPresenter>& installedPresenter()
{
    static boost::shared_ptr<TrustPromptPresenter> presenter;
    return presenter;
}

} // namespace

TrustPromptPresenter::~TrustPromptPresenter() = default;

boost::shared_ptr<TrustPromptPresenter> TrustPromptPresenter::sharedInstance()
{
    std::lock_guard<std::mutex> lock(presenterMutex);
    auto& presenter = installedPresenter();
    // An empty slot is filled here, so after setSharedInstance() stores an empty pointer the
    // headless presenter appears with the next call.
    if (!presenter)
        presenter = boost::make_shared<HeadlessTrustPromptPresenter>();
    // The returned copy keeps the presenter alive for this caller even if another thread replaces
    // it meanwhile.
    return presenter;
}

void TrustPromptPresenter::setSharedInstance(const boost::shared_ptr<TrustPromptPresenter>& presenter)
{
    std::lock_guard<std::mutex> lock(presenterMutex);
    installedPresenter() = presenter;
}

void HeadlessTrustPromptPresenter::present(const std::string& title, const std::string&, const std::string&,
                                           const std::vector<std::string>&, Answer answer)
{
    ZYR_WARN("RequestIOS2", "Declining the trust prompt \"{0}\": no user interface can show it", title);
    answer(CancelButton);
}
