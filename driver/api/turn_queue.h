#pragma once

// Who holds the link and who goes next: commands (the capture's start and
// Pay_Open included) in the order they asked, a close before any waiting
// command, the capture loop only while nobody waits. Plain state: its owner
// serialises the calls and wakes the waiters.

#include <cstdint>

namespace tavro {

class TurnQueue {
public:
    // A command asks for the link; its ticket is served in the order taken.
    uint64_t TakeTicket() { return next_ticket++; }
    bool CommandMayGo(uint64_t ticket) const;
    // The command whose ticket is served takes the link. It met the capture
    // of capture_generation, 0 for none.
    void GiveToCommand(uint64_t capture_generation);

    void CloseAsks() { ++closes_waiting; }
    bool Free() const { return holder == Holder::Nobody; }
    // A close that asked takes the free link.
    void GiveToClose();

    // The capture loop reads only while nobody holds the link or waits.
    bool CaptureMayRead() const { return Free() && !SomeoneWaits(); }
    void GiveToCapture(uint64_t generation);

    // The holder gives up the link; a command's ticket is then served.
    void Release();

    bool SomeoneWaits() const { return next_ticket != serving_ticket || closes_waiting > 0; }
    bool CloseWaits() const { return closes_waiting > 0; }
    // Whether a command that met the capture of generation holds the link.
    bool CommandOfCaptureHolds(uint64_t generation) const;

private:
    enum class Holder { Nobody, Command, Close, Capture };

    Holder holder = Holder::Nobody;
    // The capture the holder met when it took the link; 0 for none.
    uint64_t holder_generation = 0;
    uint64_t next_ticket = 0;
    uint64_t serving_ticket = 0;
    int closes_waiting = 0;
};

}  // namespace tavro
