// A client's queue of messages: the bound on pen data and what it counts.

#include <gtest/gtest.h>

#include <string>

#include "serve/client_queue.h"

using namespace tavro_serve;

namespace {

TEST(ClientQueue, DropsOldestPenDataPastTheBoundAndSaysHowMuch) {
    ClientQueue queue(10);
    queue.PushAnswer("answer");
    // The second argument is the number of reports in the message, and the bound counts those:
    // four messages make 12, over 10, so the fourth, fifth and sixth pushes each cost the oldest
    // one and leave 9.
    for (int i = 0; i < 6; ++i) {
        queue.PushPen("pen" + std::to_string(i), 3);
    }
    // 18 reports for a bound of 10: pen0 .. pen2 go; answers stay.
    EXPECT_EQ(queue.DroppedReports(), 9u);
    std::vector<std::string> sent;
    // Sent() must follow each message taken, since NextToSend() gives nothing while one is out and
    // the loop would end early.
    while (std::optional<std::string> next = queue.NextToSend()) {
        sent.push_back(*next);
        queue.Sent();
    }
    // The notice follows the surviving pen data and counts reports, three messages of 3, not
    // messages.
    const std::vector<std::string> expected = {"answer", "pen3", "pen4", "pen5", R"({"type":"dropped","count":9})"};
    EXPECT_EQ(sent, expected);
}

TEST(ClientQueue, CountsTheAnswerBytesAndTheDownloadWaiting) {
    ClientQueue queue(10);
    queue.PushAnswer("a");
    queue.PushPen(std::string(1000, 'p'), 2);
    queue.PushAnswer(std::string(5000, 'd'), true);
    const size_t both = queue.WaitingAnswerBytes();
    EXPECT_GE(both, 5001u) << "pen data does not count";
    // The margin over 5001 leaves room for overhead but not for the 1000 pen bytes, which would
    // make at least 6001.
    EXPECT_LT(both, 6000u);
    EXPECT_TRUE(queue.DownloadWaiting());
    queue.NextToSend();
    EXPECT_EQ(queue.WaitingAnswerBytes(), both) << "the one being written still counts";
    // Finishes "a", then takes and finishes the pen message, so only the download remains.
    queue.Sent();
    queue.NextToSend();
    queue.Sent();
    EXPECT_TRUE(queue.DownloadWaiting()) << "the download has not been written yet";
    ASSERT_EQ(queue.NextToSend()->size(), 5000u);
    EXPECT_TRUE(queue.DownloadWaiting()) << "the one being written is still waiting";
    queue.Sent();
    EXPECT_FALSE(queue.DownloadWaiting());
    EXPECT_EQ(queue.WaitingAnswerBytes(), 0u);
}

TEST(ClientQueue, TheMessageBeingWrittenIsNeverDropped) {
    ClientQueue queue(4);
    queue.PushPen("first", 3);
    ASSERT_EQ(queue.NextToSend(), "first");
    EXPECT_EQ(queue.NextToSend(), std::nullopt) << "one message out at a time";
    queue.PushPen("second", 3);
    // "second" is the oldest message still droppable, so its 3 reports alone make up the count
    // below.
    queue.PushPen("third", 3);
    queue.Sent();
    EXPECT_EQ(queue.NextToSend(), "third");
    queue.Sent();
    EXPECT_EQ(queue.NextToSend(), R"({"type":"dropped","count":3})");
    queue.Sent();
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
