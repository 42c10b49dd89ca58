// A program that links the printer layer opens printers without calling install() itself.
#include <gtest/gtest.h>

#include "kernel/kernel_fixture.h"
#include "win16/windows.h"

TEST(PrinterLink, CreateDcReachesTheDriversWithoutAnExplicitInstall) {
    win16::test::ScratchFolder scratch;
    win16::test::Environment env;
    env.set("WINDIR", scratch.path());
    HDC ic = CreateIC("PNG", "Linked Printer", nullptr, nullptr);
    ASSERT_TRUE(ic);
    EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(ic);
}
