// What every engine's connection shares: one operation's run with its time limit, its wait
// and its interruption, and the statements of no rows.
#include "DBEngine.h"

namespace DBEngine {

using DB::EDatabaseError;

namespace {
std::atomic<TWaitHandler*> WaitHandler{nullptr};
// The shortest gap between two calls of the handler's Waiting, however often ShouldStop is asked.
constexpr std::chrono::milliseconds WaitInterval{50};
}  // namespace

TWaitHandler* SetWaitHandler(TWaitHandler* Handler) { return WaitHandler.exchange(Handler); }

TSQLConnection::TRun::TRun(TSQLConnection& AConnection, std::int32_t TimeLimit) : FConnection(AConnection) {
  TSQLConnection& c = FConnection;
  // Tested before the depth is raised, because a constructor that throws has no destructor run to
  // lower it again.
  if (c.FInWaitHandler)
    throw EDatabaseError(SysUtils::Format(
        "%s: The database is busy with a statement; try again once it has ended", {c.DescribeSource()}));
  // A nested run joins the outer one: the start time, limit and stop reason stay those of the
  // outermost run, and the nested TimeLimit is ignored.
  if (c.FRunDepth++ > 0) return;
  c.FRunStart = c.FLastWait = std::chrono::steady_clock::now();
  c.FTimeLimit = TimeLimit;
  c.FStop = stopNone;
  c.FWaited = false;
  c.FInterruptWanted = false;
}

TSQLConnection::TRun::~TRun() {
  TSQLConnection& c = FConnection;
  if (--c.FRunDepth > 0) return;
  // Done answers Waiting: a run that ended before the handler was called doesn't call Done either.
  if (c.FWaited)
    if (TWaitHandler* handler = WaitHandler.load()) handler->Done();
  c.FWaited = false;
}

void TSQLConnection::Interrupt() noexcept {
  // Raised before the engine is told, so that a statement failing at once already finds its reason
  // in StopMessage.
  FInterruptWanted = true;
  EngineInterrupt();
}

bool TSQLConnection::ShouldStop() noexcept {
  // Once stopped, what cleans up after the statement (a rollback) runs to its end.
  if (FStop != stopNone) return false;
  // The exchange takes the request once; from then on FStop holds the reason for StopMessage.
  if (FInterruptWanted.exchange(false)) {
    FStop = stopInterrupted;
    return true;
  }
  if (FRunDepth == 0 || FInWaitHandler) return false;
  auto now = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FRunStart);
  if (FTimeLimit > 0 && elapsed.count() >= FTimeLimit) {
    FStop = stopTimeLimit;
    return true;
  }
  TWaitHandler* handler = WaitHandler.load();
  if (!handler || elapsed.count() < WaitDelay || now - FLastWait < WaitInterval || !handler->Thread()) return false;
  FLastWait = now;
  FWaited = true;
  // While the handler runs, a new TRun on this connection throws and a nested ShouldStop doesn't
  // reach the handler again. Waiting must not let an exception out: this method is noexcept, so
  // the program would end.
  System::TRestore<bool> inHandler(FInWaitHandler, true);
  bool stop = handler->Waiting(static_cast<std::int32_t>(std::min<std::int64_t>(elapsed.count(), INT32_MAX)));
  if (stop) FStop = stopInterrupted;
  return stop;
}

std::string TSQLConnection::StopMessage() const {
  // The engine may meet Interrupt before ShouldStop does.
  TStop stop = FStop == stopNone && FInterruptWanted ? stopInterrupted : FStop;
  switch (stop) {
    case stopInterrupted: return SysUtils::Format("%s: The statement was interrupted", {DescribeSource()});
    case stopTimeLimit:
      return SysUtils::Format("%s: The statement ran longer than its time limit of %d ms and was stopped",
                              {DescribeSource(), FTimeLimit});
    case stopNone: break;
  }
  return {};
}

// ---- Connection helpers

void TSQLConnection::Execute(std::string_view SQL) {
  std::unique_ptr<TSQLStatement> statement = Prepare(SQL);
  // Rows the statement may yield are stepped over and dropped.
  while (statement->Step()) {
  }
}

std::string TSQLConnection::QuoteIdentifier(std::string_view Name) const {
  std::string quoted = "\"";
  for (char c : Name) {
    // A quote inside the name is doubled, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace DBEngine
