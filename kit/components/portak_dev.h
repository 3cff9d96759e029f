#pragma once
// PortakDev: the device object of our device kit. It owns the line to the register (a serial
// port, a USB serial device, a TCP connection or the in-process emulator, see
// kit/port_map.h), carries the kit components' requests over the register link, and serves
// the application channel (19) of the application control: request frames go to the register
// as application-frame requests, responses come back through the client's Notify and
// unsolicited frames through its AsyncNotify.
//
// Threads: the object belongs to the thread whose message loop it was given, and all its
// members are called there. The line itself is run by a LinkWorker thread; Notify and
// AsyncNotify are always called on the object's thread, from that loop, never from inside
// SendFrame. A ComError thrown by the client there (its report of a malformed frame) is
// dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/device_object.h"
#include "common/status.h"
#include "kit/components/kit_codes.h"
#include "kit/components/line_opener.h"
#include "kit/components/link_worker.h"
#include "kit/link_message.h"
#include "kit/once_journal.h"
#include "platform/message_loop.h"

namespace zuv::kit {

// The port number that stands for a USB link; its line settings are the model's USB code.
inline constexpr std::int16_t kPortakUsbPort = 10;

// How a device object heals a line that died under a plain request (PortakDev::Ask): one
// opening of the line per entry of waits_ms, each after waiting that long, until one opens.
// No entries: the object never heals, and a request on a dead line ends as disconnected.
struct Healing {
  std::vector<std::uint32_t> waits_ms;
  // Blocks the object's thread for ms; tests give one that records instead.
  std::function<void(std::uint32_t ms)> wait;

  // The driver's: three openings within one second (at once, after 250 ms, after 750 ms). A
  // heal is never longer than one request's own time-outs, so a stop request waits no longer
  // for it than for a request; the long waits for a line that stays away are the caller's
  // (the launcher's run), where a stop request reaches them.
  static Healing Quick();
};

class PortakDev final : public control::DeviceObject {
 public:
  // The design-time settings of the object: port 1, "9600,n,8,1", closed.
  // REQUIRES: loop belongs to the calling thread and outlives the object.
  explicit PortakDev(platform::MessageLoop& loop, LineOpener opener = OpenMappedLine);
  // Closes the line.
  ~PortakDev() override;
  PortakDev(const PortakDev&) = delete;
  PortakDev& operator=(const PortakDev&) = delete;

  // --- Properties ---
  // Programmed before opening; a change while the line is open applies at the next opening.
  std::int16_t PortNumber() const { return port_number_; }
  void SetPortNumber(std::int16_t value) { port_number_ = value; }
  const std::string& LineSettings() const { return line_settings_; }
  void SetLineSettings(const std::string& value) { line_settings_ = value; }
  // True while the line is open and alive: it reads false again once the line died (the
  // register hung up, the cable was pulled), so that setting it true opens it anew.
  bool PortOpen() const;
  // true opens the line for PortNumber and LineSettings (nothing when it is open already). A
  // line that cannot be opened (bad settings, unknown port) leaves PortOpen false and the
  // reason in LastError. false closes the line: a request in progress ends as disconnected;
  // when the line's last step fails (an emulated register cannot write its state back), the
  // reason is kept in CloseError and LastError.
  void SetPortOpen(bool value);
  // Closes the line without waiting for its thread, for a thread that is ending and must not
  // wait (platform/thread_end.h): PortOpen reads false at once, the line's last step then runs
  // on the line's thread, and nothing reaches the loop or the registered client any more.
  void AbandonLine();
  // How a line that died is healed (Healing); none by default.
  void SetHealing(Healing healing) { healing_ = std::move(healing); }
  // How many times a request (an act's included) found the line gone, healed or not: a caller
  // compares it before and after its work to tell whether a failure came with a lost line.
  std::uint64_t LinesLost() const { return lines_lost_; }
  // Why the last opening failed, why the last closing lost what the line owed at its end, or
  // why the line died, naming the port or file; empty otherwise.
  std::string LastError() const;
  // Why the last closing failed; empty when it succeeded, and again once the port is opened.
  const std::string& CloseError() const { return close_error_; }

  // --- The application channel (control::DeviceObject) ---
  // Channel 19 only: *result 0; any other channel or a null client: *result 1, nothing kept.
  void RegisterClient(std::int32_t channel, control::DeviceClient* client, std::int16_t* result) override;
  // *result 0 when a client was registered on the channel, 1 otherwise.
  void UnregisterClient(std::int32_t channel, std::int16_t* result) override;
  // Accepts (-1) a frame "$" + four-digit command number + fields while the line is open and queues it
  // for the register; the response reaches the client registered at that time through Notify
  // with Addr = the command number and ErrCode 0. A request the link could not complete is
  // reported through Notify with an empty frame and ErrCode = WireCode of its failure (the link's
  // kCodeTimedOut, kCodeDisconnected, kCodeBadAnswer) or the register's refusal code. Not accepted (0): the
  // line is closed, or the frame does not start with "$" and a command number.
  void SendFrame(std::string& frame, std::int16_t* accepted) override;

  // --- For the kit components attached to this object ---
  // One request to the register, waited for on this thread without running its loop: the
  // answer's items (the result first) when the register answered 0, otherwise kRefused with
  // its result, kPortClosed while the port is closed, kDisconnected once the line died (until
  // the port is opened again) or the link's kTimedOut / kBadAnswer.
  //
  // Healing (SetHealing): a request that finds the line dead, or loses it, opens the line
  // again within the Healing's limits, attaches again the components attached on the dead
  // line, and is sent again as it is: plain requests (reads, table writes, attaching) give the
  // same register state when repeated. Not healed: what may have executed before the line went
  // and would do or deliver something else when repeated (the closure steps, a journal pull,
  // the next step of an article walk, which moves the register's position on), a detach, the
  // requests of an act (Act::Ask: the next BeginAct resolves them) and application frames
  // (SendFrame: they fail to the client); the caller then starts its work again. A line that does not open within the limits: kDisconnected (and for every
  // later request, until the port is opened again), PortOpen false and LastError saying why
  // the last opening failed.
  zuv::StatusOr<Items> Ask(Op op, const Items& items);

  // A block read (kit/link_block.h: DB-BLOCK-READ, FISCAL-COUNTERS) when the register of the
  // line offers them: the outcomes of Ask, healed as Ask heals a plain read. Nothing, unsent,
  // when the port is closed, the line's session cannot be started or its register does not
  // offer block reads: the caller reads one by one instead, which reports any failure.
  std::optional<zuv::StatusOr<Items>> AskBlock(Op op, const Items& items);

  // --- Acts: requests whose repetition would do harm (a Z report, clearing totals) ---
  // The journal of acts in flight (kit/once_journal.h), kept by the caller for this client; a
  // device object without one keeps its own in memory. Loaded here; the reason, naming the
  // store, when it cannot be read (then acts are refused).
  zuv::Status SetOnceJournal(std::shared_ptr<OnceJournal> journal);
  OnceJournal& once_journal();

  // What became of an act's request whose answer was lost in an earlier run.
  struct LostAct {
    enum class State {
      kExecuted,     // the register executed it: answer is its outcome
      kNotExecuted,  // it never was, and now never will be
    };
    State state = State::kNotExecuted;
    Op op = Op::kAttach;  // the operation of the request as it was sent
    zuv::Status answer;   // kExecuted: OK when the register answered 0, else its refusal
  };

  // One run of an act (a name of the caller's: one per procedure whose repetition would do
  // harm), begun by BeginAct. Its requests go through Ask (or a component's operation given the
  // act); the act ends when the object goes, on every path. Used on the loop thread only.
  class Act {
   public:
    Act(Act&&) = default;
    Act& operator=(Act&&) = delete;
    Act(const Act&) = delete;
    Act& operator=(const Act&) = delete;
    ~Act() = default;

    // What an earlier run's lost request became, when there was one.
    const std::optional<LostAct>& lost() const { return lost_; }
    // The earlier run's lost request was of op and the register executed it, answering 0: the
    // act ended with that step, and is not done again.
    bool DoneBy(Op op) const;

    // A request of the act. To a register that offers the exactly-once extension it is recorded
    // in the journal, on this thread, before it goes, and sent under a request id, so that the
    // register executes it at most once: kNotSent, naming the journal, when it could not be
    // recorded or a lost request of the act is unresolved. An id the register calls stale (the
    // journal came from an older copy) is replaced once by one above the register's highest;
    // kNotSent when that one is stale too. A register without the extension gets it as Ask sends
    // any request. Otherwise the outcomes of PortakDev::Ask.
    zuv::StatusOr<Items> Ask(Op op, const Items& items);
    PortakDev& device() const { return *device_; }

   private:
    friend class PortakDev;
    Act(PortakDev& device, std::string name) : device_(&device), name_(std::move(name)) {}
    PortakDev* device_;
    std::string name_;
    std::optional<LostAct> lost_;
  };

  // Begins act. When an earlier run of the act lost the answer of a request, asks the register
  // over the open line what became of it (Act::lost); a request resolved, executed or not, is
  // not offered again. kUnresolved when the register cannot be asked now (line closed or gone,
  // no answer): the act must not be done now, and the question is asked again next time.
  zuv::StatusOr<Act> BeginAct(const std::string& act);
  // Queues a job on the line's thread (see LinkWorker). False while the port is closed.
  bool RunOnLine(LinkWorker::Job job);
  platform::MessageLoop& loop() { return loop_; }

 private:
  // What the posted callbacks reach, owned by the object: they find it gone (or another
  // client registered) by the time they run on the loop.
  struct Channel {
    control::DeviceClient* client = nullptr;
  };
  void WatchEvents();
  LinkWorker* LiveWorker() const;
  // Opens the dead line again within healing_'s limits and attaches the components again;
  // false when no opening succeeded.
  bool Heal();

  platform::MessageLoop& loop_;
  LineOpener opener_;
  std::int16_t port_number_ = 1;
  std::string line_settings_ = "9600,n,8,1";
  std::string open_error_;
  std::string close_error_;
  std::shared_ptr<Channel> channel_ = std::make_shared<Channel>();
  std::unique_ptr<LinkWorker> worker_;  // the open line, if any
  std::shared_ptr<OnceJournal> journal_;
  Healing healing_;
  std::set<std::int64_t> attached_;  // the components attached over the open line
  bool healing_failed_ = false;      // the line died and did not open again: requests end as disconnected
  std::uint64_t lines_lost_ = 0;
};

// The command number at the start of a request frame ("$1033..." gives 1033), or -1 when the
// frame does not start with "$" and four digits. Exactly four are read: the fields follow with
// no separator, and a field's length character may itself be a digit.
std::int32_t FrameCommandNumber(const std::string& frame);

}  // namespace zuv::kit
