#pragma once
// The events of the sync machine. Each is also raised on the event bus once
// the machine has processed it, so other parts (the forms source, the user
// interface) can follow a sync without seeing the machine. None carries data.

#include "Ostrum/Event.h"

namespace SyncEvents {

class SyncWasRequested : public Event {};
class SyncCancelled : public Event {};
class AbortSync : public Event {};
class RebuildRequested : public Event {};
class IndexVerificationPassed : public Event {};
class IndexVerificationPassedContinueWithSync : public Event {};
class IndexVerificationFailedEvent : public Event {};
class IndexRebuildComplete : public Event {};
class OfflineDataProcessed : public Event {};
class ServerVerified : public Event {};
class AcksSent : public Event {};
class AcksFailed : public Event {};
class UploadsDone : public Event {};
class UploadsFailed : public Event {};
class LibrariesDone : public Event {};
class LibrariesFailed : public Event {};
class OnlineSyncDone : public Event {};
class OnlineSyncFailed : public Event {};
class BinaryDataDone : public Event {};
class BinaryDataFailed : public Event {};

} // namespace SyncEvents
