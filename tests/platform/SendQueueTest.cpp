/*
 * Checks a size-limited queue of outgoing text: joining in order, overflow and closing.
 */
#include <gtest/gtest.h>

#include "platform/SendQueue.h"

TEST(SendQueue, TakesEverythingQueuedInOrder) {
    SendQueue queue(100);
    EXPECT_TRUE(queue.Push("<a>"));
    EXPECT_TRUE(queue.Push("<b>"));
    EXPECT_EQ(queue.TakeAll(0), "<a><b>");
    EXPECT_EQ(queue.TakeAll(0), "");
}

TEST(SendQueue, AMessagePastTheLimitOverflowsAndClosesIt) {
    SendQueue queue(10);
    EXPECT_TRUE(queue.Push("12345"));
    // 5 and 6 bytes make 11, over the limit of 10. The overflow also drops the "12345" accepted
    // before, as the empty TakeAll() shows.
    EXPECT_FALSE(queue.Push("123456"));
    EXPECT_TRUE(queue.Overflowed());
    EXPECT_TRUE(queue.Closed());
    EXPECT_FALSE(queue.Push("1"));
    EXPECT_EQ(queue.TakeAll(0), "");
}

TEST(SendQueue, CloseWakesAWaitingWriter) {
    SendQueue queue(10);
    std::thread closer([&queue] { queue.Close(); });
    // Must return on the close, whether it comes before or during the wait.
    EXPECT_EQ(queue.TakeAll(60000), "");
    closer.join();
    EXPECT_TRUE(queue.Closed());
    EXPECT_FALSE(queue.Overflowed());
}
