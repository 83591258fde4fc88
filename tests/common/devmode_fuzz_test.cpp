// Records of random bytes, each allocated to exactly the size it declares,
// must never make the merge read or write outside either record. Under the
// sanitizers an overrun fails the test at once.
#include "common/devmode.h"
#include "tests/support/devmode_builder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// The bytes a record claims, but never less than its header: a record must
// at least hold the fields that say how long it is.
constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmFields);

std::unique_ptr<BYTE[]> RandomRecord(std::mt19937& rng, size_t* size) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 9);
    WORD dmSize, extra;
    switch (pick(rng)) {
    case 0:
        dmSize = 188;
        break;
    case 1:
        dmSize = 212;
        break;
    case 2:
    case 3:
        dmSize = 220;
        break;
    default:
        dmSize = static_cast<WORD>(std::uniform_int_distribution<int>(0, 1200)(rng));
    }
    extra =
        static_cast<WORD>(pick(rng) < 5 ? 456 : std::uniform_int_distribution<int>(0, 900)(rng));
    size_t n = static_cast<size_t>(dmSize) + extra;
    if (n < kHeaderBytes) {
        n = kHeaderBytes;
    }
    std::unique_ptr<BYTE[]> bytes(new BYTE[n]);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<BYTE>(byte(rng));
    }
    // Half the records carry a valid signature, so the private copy runs.
    if (pick(rng) < 5 && static_cast<size_t>(dmSize) + 4 <= n) {
        std::memcpy(bytes.get() + dmSize, "UM20", 4);
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.get());
    dm->dmSize = dmSize;
    dm->dmDriverExtra = extra;
    *size = n;
    return bytes;
}

TEST(MergeFuzz, RandomSourcesIntoTheInterfaceRecord) {
    std::mt19937 rng(20261222);
    for (int i = 0; i < 4000; ++i) {
        size_t n = 0;
        auto source = RandomRecord(rng, &n);
        std::unique_ptr<BYTE[]> destination(new BYTE[kFullDevmodeSize]);
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(destination.get()), u"fuzz");
        MergeDevmode(reinterpret_cast<DEVMODEW*>(destination.get()),
                     reinterpret_cast<DEVMODEW*>(source.get()));
        const auto* d = reinterpret_cast<DEVMODEW*>(destination.get());
        ASSERT_EQ(d->dmSize, 220);
        ASSERT_EQ(d->dmDriverExtra, 456);
        ASSERT_TRUE(d->dmOrientation == 1 || d->dmOrientation == 2);
        ASSERT_GE(d->dmCopies, 1);
        ASSERT_TRUE(d->dmDuplex == 1 || d->dmDuplex == 3);
        ASSERT_TRUE(HasPrivateSignature(PrivatePart(d)));
    }
}

TEST(MergeFuzz, RandomSourcesIntoRecordsOfTheCallersSize) {
    // The rendering side's working record: the caller's sizes, room for
    // the public part and a whole private part.
    std::mt19937 rng(42);
    for (int i = 0; i < 4000; ++i) {
        size_t n = 0;
        auto source = RandomRecord(rng, &n);
        const auto* s = reinterpret_cast<DEVMODEW*>(source.get());
        if (DevmodeVersion(s) == 0) {
            continue;
        }
        size_t room = static_cast<size_t>(s->dmSize) + s->dmDriverExtra;
        room = std::max<size_t>(room, kFullDevmodeSize);
        room = std::max<size_t>(room, static_cast<size_t>(s->dmSize) + kPrivateDevmodeSize);
        std::unique_ptr<BYTE[]> destination(new BYTE[room]());
        auto* d = reinterpret_cast<DEVMODEW*>(destination.get());
        d->dmSize = s->dmSize;
        d->dmDriverExtra = s->dmDriverExtra;
        d->dmSpecVersion = kDevmodeSpecVersion;
        d->dmDriverVersion = kDevmodeDriverVersion;
        MergeDevmode(d, s);
        ASSERT_EQ(d->dmSize, s->dmSize);
        NormaliseOrientation(d);
        ClampAreas(d);
        SyncDuplex(d);
    }
}

} // namespace
