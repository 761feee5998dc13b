// The child the parts' crash trials kill: it works on the parts of DATABASE as the windows would,
// without end: goods received, a repair's parts set, parts written off, a record deleted and
// brought back. It writes one byte to its standard output once its first movement is in.
//
//   trial_parts_child DATABASE SEED
//
// With SEED "setup" it makes five parts with some stock and ends.
#include "parts/partsfile.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <random>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    parts::FileParts store(QString::fromLocal8Bit(argv[1]), [] { return QDateTime::currentDateTime(); });
    if (QByteArray(argv[2]) == "setup") {
        for (int i = 1; i <= 5; ++i) {
            const Result<int64_t> id = store.addPart({0, QStringLiteral("Деталь %1").arg(i), {}, 100 * i, 2, 0});
            if (!id || !store.move({{*id, parts::Kind::Received, 3, 100 * i, {}, {}, parts::Cause::User}}))
                return 1;
        }
        return 0;
    }
    std::mt19937_64 random(std::stoull(argv[2]));
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    bool told = false;
    for (;;) {
        // A read that waited too long for the other writer is tried again.
        const Result<std::vector<parts::Part>> list = store.parts();
        if (!list || list->empty())
            continue;
        const parts::Part& p = (*list)[size_t(pick(0, int(list->size()) - 1))];
        const QString receipt = QString::number(pick(1, 6));
        switch (pick(0, 5)) {
        case 0:
            (void)store.move({{p.id, parts::Kind::Received, pick(1, 3), p.price, {}, {}, parts::Cause::User}});
            break;
        case 1:
            // Refused where the stock is short: then nothing of it is done.
            (void)store.move({{p.id, parts::Kind::WrittenOff, pick(1, 2), p.price, {}, {}, parts::Cause::User}});
            break;
        case 2:
        case 3: {
            std::vector<parts::UsedPart> wanted;
            for (const parts::Part& q : *list)
                if (pick(0, 2) == 0)
                    wanted.push_back({q.id, q.name, pick(1, 3), q.price + pick(0, 1)});
            (void)store.setUsed(receipt, wanted);
            break;
        }
        case 4:
            (void)store.recordDeleted(receipt);
            break;
        default:
            (void)store.recordRestored(receipt, receipt);
            break;
        }
        if (!told)
            told = ::write(STDOUT_FILENO, "m", 1) == 1;
        // A moment between two steps, as between two clicks, so that the other writer gets its turn.
        ::usleep(useconds_t(pick(0, 2000)));
    }
}
