// A fixture whose tests each get a fresh folder, m_root, under the system's
// temporary folder, removed with all it holds once the test is over. Plain
// C++, so it serves under Wine as well.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TempFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::mt19937 random(std::random_device{}());
        m_root =
            std::filesystem::temp_directory_path() / ("kelomd5-test-" + std::to_string(random()));
        ASSERT_TRUE(std::filesystem::create_directory(m_root));
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::filesystem::path m_root;
};
