#pragma once
// FormEnginesManager: turns the engine document a form library names into an
// unpacked, verified engine folder below Engines, checks the engine's and the
// program's versions, falls back to the engine packaged with the program,
// and removes engine folders no synchronised library uses. Made once by the
// managers' holder. Any thread may call; locateFormEngine blocks on file
// work, decryption and unpacking, so callers use background tasks. One
// recursive lock serialises every change of the Engines folder; each locked
// step re-checks the folder it is about to make, so concurrent requests
// unpack one engine once. Decryption and verification run outside it.

#include "Pontrel/ModelExtensions/Forms/FormEngineSearchResult.h"
#include "Pontrel/application/HoldsApplicationServices.h"

#include "Halvik/Async/Subscriptions.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Halvik {
class Lock;
}

namespace Pontrel {

class DataStore;
class Node;
class NodeID;
class VersionNumber;

class FormEnginesManager : public HoldsApplicationServices {
public:
    explicit FormEnginesManager(ApplicationServices& app);
    ~FormEnginesManager();

    // 5.3.0.0: older synchronised engines give way to the packaged one.
    static const std::shared_ptr<VersionNumber>& minimumSdkVersion();

    FormEngineSearchResult locateFormEngine(const std::shared_ptr<NodeID>& formLibrary);
    bool isFormEngineSynced(const std::shared_ptr<NodeID>& formLibrary);
    // The engine document; none when the library names no engine. Throws
    // FormEngineError.
    std::shared_ptr<Node> getFormEngineNode(const std::shared_ptr<NodeID>& formLibrary);
    void cleanUpUnused(const std::shared_ptr<DataStore>& datastore);

    // The packaged engine's folder name: the program's version text, else
    // "LOCAL".
    std::string localName() const;

    void getNameFromEngineFileName(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode);
    void deleteIfOldEngine(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode);
    void extractEngineIfNotPresent(FormEngineSearchResult& ret, const std::shared_ptr<Node>& engineNode);
    void checkEngineVersion(FormEngineSearchResult& ret);
    void useLocalFormEngine(FormEngineSearchResult& ret);
    void deleteEnginesNotInUse(const std::string& engineDir, const std::vector<std::string>& engineNamesInUse);

private:
    class State;
    FormEngineSearchResult newResult() const;

    const std::shared_ptr<Halvik::Lock> lock;
    const std::shared_ptr<State> state_;
    Halvik::Subscriptions subscriptions_;
};

} // namespace Pontrel
