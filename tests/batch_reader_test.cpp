#include "framework/batch_reader.h"
#include "tests/descriptor_limit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Content with a prime period, so a piece read twice or skipped shows.
std::string Pattern(size_t nSize)
{
    std::string data(nSize, '\0');
    for (size_t i = 0; i < nSize; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) % 251);
    return data;
}

// Each way of reading: io_uring where the system allows it, one call at a time,
// and a ring that the system sets up and then refuses work in each known way.
class BatchReaderTest : public ::testing::TestWithParam<BatchMode>
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "batch_reader_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }

    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    void Write(const std::string& name, const std::string& data) const
    {
        FILE* pFile = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), pFile), data.size());
        fclose(pFile);
    }

    // Every listed file but the dots, kept, by name.
    std::vector<std::pair<std::string, CFoundFile>> KeepAll(CFileFind& find) const
    {
        std::vector<std::pair<std::string, CFoundFile>> kept;
        EXPECT_TRUE(find.FindEntries(m_dir.c_str()));
        for (BOOL bMore = TRUE; bMore;)
        {
            bMore = find.FindNextFile();
            if (!find.IsDots())
                kept.emplace_back(find.GetFileName(), find.GetFoundFile());
        }
        return kept;
    }

    std::string m_dir;
};

TEST_P(BatchReaderTest, ReadsEveryFileWholeInPiecesOpenedTogether)
{
    // Around the piece sizes below, and empty.
    const size_t kSizes[] = {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 300000};
    for (size_t nSize : kSizes)
        Write("f" + std::to_string(nSize), Pattern(nSize));
    int nDescriptors = OpenDescriptorCount();

    CFileFind find;
    auto kept = KeepAll(find);
    find.Close(); // the kept entries hold their folder by themselves
    ASSERT_EQ(kept.size(), std::size(kSizes));
    auto pReader = std::make_unique<CBatchReader>(GetParam());
    CBatchReader& reader = *pReader;
    if (GetParam() == BatchMode::kOneCallAtATime)
    {
        EXPECT_FALSE(reader.IsBatched());
    }
    RecordProperty("batched", reader.IsBatched() ? "yes" : "no");

    // The first batch opens all and reads 4 KiB of each; later ones read on, 64 KiB
    // at a time, every file still open in the same batch.
    std::vector<std::string> content(kept.size());
    std::vector<BatchRead> reads(kept.size());
    std::vector<std::vector<unsigned char>> buffers(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        reads[i].pOpen = &kept[i].second;
        buffers[i].resize(65536);
        reads[i].pBuffer = buffers[i].data();
        reads[i].nSize = 4096;
    }
    std::vector<bool> ended(kept.size());
    for (int nRound = 0; nRound < 10; ++nRound)
    {
        std::vector<BatchRead> batch;
        std::vector<size_t> which;
        for (size_t i = 0; i < kept.size(); ++i)
            if (!ended[i])
            {
                batch.push_back(reads[i]);
                which.push_back(i);
            }
        if (batch.empty())
            break;
        reader.Run(batch.data(), batch.size());
        for (size_t j = 0; j < batch.size(); ++j)
        {
            size_t i = which[j];
            const BatchRead& r = batch[j];
            SCOPED_TRACE(kept[i].first);
            ASSERT_EQ(r.nError, 0) << strerror(r.nError);
            if (nRound == 0)
            {
                EXPECT_EQ(r.nLength, std::stoul(kept[i].first.substr(1)));
            }
            content[i].append(reinterpret_cast<const char*>(r.pBuffer), r.nRead);
            ended[i] = r.bEnd;
            EXPECT_EQ(r.hFile < 0, r.bEnd);
            reads[i] = r;
            reads[i].pOpen = nullptr;
            reads[i].nOffset += r.nRead;
            reads[i].nSize = 65536;
        }
    }
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_TRUE(ended[i]) << kept[i].first;
        EXPECT_TRUE(content[i] == Pattern(std::stoul(kept[i].first.substr(1)))) << kept[i].first;
    }
    kept.clear();
    pReader.reset(); // and the ring with it
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_P(BatchReaderTest, RefusesWhatIsNoLongerARegularFileAsOpenFileDoes)
{
    // Put in a listed file's place before it is opened: read, a FIFO or /dev/null
    // would pass for an empty file, /dev/zero for an endless one.
    // clang-format off
    const std::pair<const char*, int> kKinds[] = {
        {"fifo", ENOENT}, {"socket", ENOENT}, {"link to /dev/null", ENOENT},
        {"link to /dev/zero", ENOENT}, {"link to a fifo", ENOENT}, {"folder", EISDIR},
        {"gone", ENOENT},
    };
    // clang-format on
    // Each kind in the place of a file named by its index.
    ASSERT_EQ(mkfifo(Path("a fifo").c_str(), 0644), 0);
    for (size_t i = 0; i < std::size(kKinds); ++i)
        Write(std::to_string(i), "x");
    Write("stays", "stays");
    int nDescriptors = OpenDescriptorCount();
    CFileFind find;
    auto kept = KeepAll(find);

    for (size_t i = 0; i < std::size(kKinds); ++i)
    {
        std::string k = kKinds[i].first, path = Path(std::to_string(i));
        ASSERT_EQ(unlink(path.c_str()), 0);
        if (k == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else if (k == "socket")
        {
            int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof addr.sun_path);
            strcpy(addr.sun_path, path.c_str());
            ASSERT_EQ(bind(nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            close(nSocket);
        }
        else if (k == "folder")
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else if (k != "gone")
        {
            ASSERT_EQ(symlink(k == "link to a fifo" ? Path("a fifo").c_str()
                                                    : k.substr(strlen("link to ")).c_str(),
                              path.c_str()),
                      0);
        }
    }

    auto pReader = std::make_unique<CBatchReader>(GetParam());
    CBatchReader& reader = *pReader;
    std::vector<BatchRead> batch;
    std::vector<std::vector<unsigned char>> buffers;
    for (auto& [name, file] : kept)
    {
        if (name == "a fifo")
            continue;
        buffers.emplace_back(16);
        BatchRead r;
        r.pOpen = &file;
        r.pBuffer = buffers.back().data();
        r.nSize = 16;
        batch.push_back(r);
    }
    reader.Run(batch.data(), batch.size());
    size_t j = 0;
    for (auto& [name, file] : kept)
    {
        if (name == "a fifo")
            continue;
        const BatchRead& r = batch[j++];
        int nExpected = name == "stays" ? 0 : kKinds[std::stoul(name)].second;
        SCOPED_TRACE(name == "stays" ? name : kKinds[std::stoul(name)].first);
        EXPECT_EQ(r.nError, nExpected) << strerror(r.nError);
        EXPECT_EQ(r.hFile, -1);
        if (name == "stays")
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.pBuffer), r.nRead), "stays");
        else
            EXPECT_EQ(r.nRead, 0u);
    }

    // Opened with the check left to the caller: the check finds the same.
    for (BatchRead& r : batch)
    {
        r.pBuffer = nullptr;
        r.nSize = 0;
        r.bLeaveCheck = true;
    }
    reader.Run(batch.data(), batch.size());
    j = 0;
    for (auto& [name, file] : kept)
    {
        if (name == "a fifo")
            continue;
        BatchRead& r = batch[j++];
        int nExpected = name == "stays" ? 0 : kKinds[std::stoul(name)].second;
        SCOPED_TRACE(name == "stays" ? name : kKinds[std::stoul(name)].first);
        if (r.bUnchecked)
        {
            ASSERT_GE(r.hFile, 0);
            r.nError = CheckLeftOpen(r.hFile, &r.nLength);
        }
        reader.Close(r.hFile);
        EXPECT_EQ(r.nError, nExpected) << strerror(r.nError);
        if (name == "stays")
        {
            EXPECT_EQ(r.nLength, 5u);
            // Only a ring leaves it; one call at a time checks as it opens.
            EXPECT_EQ(r.bUnchecked, GetParam() == BatchMode::kBatched && reader.IsBatched());
        }
    }
    kept.clear();
    find.Close();
    pReader.reset(); // and the ring with it
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_P(BatchReaderTest, AFailingReadEndsItsFile)
{
    // /proc/self/mem opens, then fails its first read with EIO; the file next to
    // it in the batch is read as usual.
    ASSERT_EQ(symlink("/proc/self/mem", Path("mem").c_str()), 0);
    Write("plain", "plain");
    int nDescriptors = OpenDescriptorCount();
    CFileFind find;
    auto kept = KeepAll(find);
    ASSERT_EQ(kept.size(), 2u);

    auto pReader = std::make_unique<CBatchReader>(GetParam());
    CBatchReader& reader = *pReader;
    unsigned char buffers[2][64];
    BatchRead batch[2];
    for (int i = 0; i < 2; ++i)
    {
        batch[i].pOpen = &kept[i].second;
        batch[i].pBuffer = buffers[i];
        batch[i].nSize = sizeof buffers[i];
    }
    reader.Run(batch, 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(kept[i].first);
        EXPECT_TRUE(batch[i].bEnd);
        EXPECT_EQ(batch[i].hFile, -1);
        EXPECT_EQ(batch[i].nError, kept[i].first == "mem" ? EIO : 0);
        EXPECT_EQ(batch[i].nRead, kept[i].first == "mem" ? 0u : 5u);
    }
    kept.clear();
    find.Close();
    pReader.reset(); // and the ring with it
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

TEST_P(BatchReaderTest, AFileCutShorterWhileReadEndsInEio)
{
    // The first 64 KiB of each file are read, then it changes before the rest is.
    // A file now shorter than when opened ends with EIO, however far it was cut;
    // one that grew, and one that lists more than it holds (as sysfs files do,
    // with 4096), end as usual, read whole.
    // clang-format off
    const std::pair<const char*, off_t> kCases[] = {
        {"cut past what was read", 100000}, {"cut within what was read", 1000},
        {"cut to nothing", 0}, {"grown", 400000},
    };
    // clang-format on
    const size_t kLength = 300000;
    for (const auto& [name, nSize] : kCases)
        Write(name, Pattern(kLength));
    const char kListedLonger[] = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::string listedLonger;
    if (FILE* pFile = fopen(kListedLonger, "rb"))
    {
        listedLonger.resize(4096);
        listedLonger.resize(fread(listedLonger.data(), 1, listedLonger.size(), pFile));
        fclose(pFile);
        struct stat st;
        if (stat(kListedLonger, &st) == 0 && static_cast<size_t>(st.st_size) > listedLonger.size())
        {
            ASSERT_EQ(symlink(kListedLonger, Path("listed longer").c_str()), 0);
        }
    }
    int nDescriptors = OpenDescriptorCount();
    CFileFind find;
    auto kept = KeepAll(find);

    auto pReader = std::make_unique<CBatchReader>(GetParam());
    std::vector<BatchRead> reads(kept.size());
    std::vector<std::vector<unsigned char>> buffers(kept.size());
    std::vector<std::string> content(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        buffers[i].resize(65536);
        reads[i].pOpen = &kept[i].second;
        reads[i].pBuffer = buffers[i].data();
        reads[i].nSize = buffers[i].size();
    }
    for (int nRound = 0; nRound < 20; ++nRound)
    {
        std::vector<BatchRead> batch;
        std::vector<size_t> which;
        for (size_t i = 0; i < kept.size(); ++i)
            if (nRound == 0 || !reads[i].bEnd)
            {
                batch.push_back(reads[i]);
                which.push_back(i);
            }
        if (batch.empty())
            break;
        pReader->Run(batch.data(), batch.size());
        for (size_t j = 0; j < batch.size(); ++j)
        {
            size_t i = which[j];
            content[i].append(reinterpret_cast<const char*>(batch[j].pBuffer), batch[j].nRead);
            reads[i] = batch[j];
            reads[i].pOpen = nullptr;
            reads[i].nOffset += batch[j].nRead;
        }
        if (nRound == 0)
        {
            for (const auto& [name, nSize] : kCases)
                ASSERT_EQ(truncate(Path(name).c_str(), nSize), 0);
        }
    }
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const std::string& name = kept[i].first;
        SCOPED_TRACE(name);
        const BatchRead& r = reads[i];
        EXPECT_TRUE(r.bEnd);
        EXPECT_EQ(r.hFile, -1);
        if (name == "listed longer")
        {
            EXPECT_EQ(r.nError, 0) << strerror(r.nError);
            EXPECT_EQ(content[i], listedLonger);
        }
        else if (name == "grown")
        {
            EXPECT_EQ(r.nError, 0) << strerror(r.nError);
            EXPECT_TRUE(content[i] == Pattern(kLength) + std::string(100000, '\0'));
        }
        else
            EXPECT_EQ(r.nError, EIO) << strerror(r.nError);
    }
    kept.clear();
    find.Close();
    pReader.reset(); // and the ring with it
    EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
}

std::string WayName(const ::testing::TestParamInfo<BatchMode>& param)
{
    static const char* const kNames[] = {"RingWhereAllowed", "OneCallAtATime", "SubmitRefused",
                                         "SubmitBusy", "WaitFails"};
    return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchReaderTest,
                         ::testing::Values(BatchMode::kBatched, BatchMode::kOneCallAtATime,
                                           BatchMode::kSubmitRefused, BatchMode::kSubmitBusy,
                                           BatchMode::kWaitFails),
                         WayName);

} // namespace
