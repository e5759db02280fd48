/*
 * Checks that secrets sealed for storage open again only under the key file that sealed them.
 * SealSecret() makes the key file when there is none, and OpenSealedSecret() reads the same file,
 * so the tests change its mode or remove it between the two calls. A failure shows as an empty
 * string when sealing and as no value when opening.
 */
#include "Common/system/SealedSecret.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each case gets a settings folder of its own, so that it starts without a key.
class SealedSecretTest : public ::testing::Test {
protected:
    // Uses lstat, which does not follow a symbolic link, so the check for a regular file is about
    // the key's own directory entry.
    static struct stat KeyStat()
    {
        struct stat st = {};
        EXPECT_EQ(::lstat(plat::encodePath(SecretKeyFile()).constData(), &st), 0);
        return st;
    }
    // A failed ASSERT leaves just this helper; the test is marked as failed but its next lines
    // still run.
    static void ChmodKey(mode_t mode) { ASSERT_EQ(::chmod(plat::encodePath(SecretKeyFile()).constData(), mode), 0); }

    testsupport::TempRegistry registry;
};

TEST_F(SealedSecretTest, ASealedSecretOpensToItselfAndDoesNotShowIt)
{
    for (const QString& secret : {QStringLiteral("pa55word"), QStringLiteral("ä ö \"x\" ;&|%PATH%"), QStringLiteral("s")}) {
        const QString sealed = SealSecret(secret);
        ASSERT_TRUE(IsSealedSecret(sealed)) << qPrintable(sealed);
        if (secret.size() >= 8) {   // a short one may turn up in base64 by chance
            EXPECT_FALSE(sealed.contains(secret)) << qPrintable(sealed);
        }
        const std::optional<QString> opened = OpenSealedSecret(sealed);
        ASSERT_TRUE(opened.has_value()) << qPrintable(secret);
        EXPECT_EQ(*opened, secret);
    }
    EXPECT_NE(SealSecret(QStringLiteral("same")), SealSecret(QStringLiteral("same"))) << "a fresh nonce each time";
    EXPECT_EQ(SealSecret(QString()), QString());
    // Opening an empty string gives a value that is empty, not the missing value that stands for
    // failure.
    EXPECT_EQ(OpenSealedSecret(QString()), QString());
}

TEST_F(SealedSecretTest, TheKeyIsMadeOnceAndOnlyTheUserMayReadIt)
{
    EXPECT_EQ(SecretKeyFile(), registry.configHome() + QStringLiteral("/Varrick/secret.key"));
    ASSERT_FALSE(SealSecret(QStringLiteral("x")).isEmpty());
    const struct stat first = KeyStat();
    EXPECT_TRUE(S_ISREG(first.st_mode));
    // The mask takes in the set-id and sticky bits as well, so the mode must be exactly read and
    // write for the owner.
    EXPECT_EQ(first.st_mode & 07777, 0600u);
    EXPECT_EQ(first.st_size, 32);
    const QString sealed = SealSecret(QStringLiteral("y"));
    // A key file written anew and moved into place would have another inode number.
    EXPECT_EQ(KeyStat().st_ino, first.st_ino) << "the second seal uses the same key";
    EXPECT_EQ(OpenSealedSecret(sealed), QStringLiteral("y"));
}

TEST_F(SealedSecretTest, ValuesThatAreNotSealedUnderTheKeyDoNotOpen)
{
    const QString sealed = SealSecret(QStringLiteral("secret"));
    ASSERT_FALSE(sealed.isEmpty());
    // A character in the middle: all of its bits are data (the last ones may be padding).
    QString altered = sealed;
    const qsizetype middle = altered.size() / 2;
    // Swaps in a letter that is sure to differ and is still valid base64, so the value fails as
    // altered data and not for its form.
    altered[middle] = altered[middle] == u'A' ? u'B' : u'A';
    struct Case {
        QString stored;
        const char* why;
    } const cases[] = {
        {QStringLiteral("secret"), "a value stored in the clear"},
        {QStringLiteral("c2VjcmV0"), "base64 of the clear text"},
        {QStringLiteral("sealed1:"), "the prefix alone"},
        {QStringLiteral("sealed1:!!not base64!!"), "not base64"},
        {QStringLiteral("sealed1:AAAA"), "shorter than a nonce"},
        {altered, "an altered box"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(OpenSealedSecret(c.stored).has_value()) << c.why;
}

TEST_F(SealedSecretTest, AKeyOthersCanReadOrAnotherKeyOpensNothing)
{
    const QString sealed = SealSecret(QStringLiteral("secret"));
    ASSERT_FALSE(sealed.isEmpty());
    ChmodKey(0640);
    EXPECT_FALSE(OpenSealedSecret(sealed).has_value()) << "a key the group may read is not used";
    EXPECT_TRUE(SealSecret(QStringLiteral("more")).isEmpty()) << "nor replaced";
    // Opening works again once the mode is restored, which proves that the refused seal left the
    // old key in place.
    ChmodKey(0600);
    EXPECT_EQ(OpenSealedSecret(sealed), QStringLiteral("secret"));

    ASSERT_EQ(::unlink(plat::encodePath(SecretKeyFile()).constData()), 0);
    // Sealing makes a new key here, so the old value now meets a readable key that does not fit
    // it.
    ASSERT_FALSE(SealSecret(QStringLiteral("new key")).isEmpty());
    EXPECT_FALSE(OpenSealedSecret(sealed).has_value()) << "sealed under the key that is gone";
}

} // namespace
