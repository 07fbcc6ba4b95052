#include "api/turn_queue.h"

namespace tavro {

bool TurnQueue::CommandMayGo(uint64_t ticket) const {
    return holder == Holder::Nobody && closes_waiting == 0 && serving_ticket == ticket;
}

void TurnQueue::GiveToCommand(uint64_t capture_generation) {
    holder = Holder::Command;
    holder_generation = capture_generation;
}

void TurnQueue::GiveToClose() {
    --closes_waiting;
    holder = Holder::Close;
    holder_generation = 0;
}

void TurnQueue::GiveToCapture(uint64_t generation) {
    holder = Holder::Capture;
    holder_generation = generation;
}

void TurnQueue::Release() {
    if (holder == Holder::Command) {
        ++serving_ticket;
    }
    holder = Holder::Nobody;
    holder_generation = 0;
}

bool TurnQueue::CommandOfCaptureHolds(uint64_t generation) const {
    return holder == Holder::Command && holder_generation == generation;
}

}  // namespace tavro
