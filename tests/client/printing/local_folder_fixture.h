// A counter program's folder of its own for the printing tests: the working and program folder, with the
// local database open in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "declare.h"
#include "local_database.h"
#include "modal_script.h"
#include "session.h"
#include "test_support.h"
#include "ui_application.h"

class LocalFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        ensureUiApplication();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        programDir = dir.path();
        registerCounterTables();
        ASSERT_TRUE(localDatabase.open("SudoraClient"));
    }
    void TearDown() override {
        clearModalScripts();
        localDatabase.close();
        std::filesystem::current_path(previous);
        programDir.clear();
    }

    testsupport::TempDir dir;
    std::filesystem::path previous;
};
