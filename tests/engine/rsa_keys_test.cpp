// SPDX-License-Identifier: Apache-2.0
// RSA key pairs and key files: generation, saving, loading in every
// accepted form, and the failures a user can run into.

#include <botan/auto_rng.h>
#include <botan/numthry.h>
#include <botan/pkcs8.h>
#include <botan/rsa.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RsaTestSupport.h"
#include "engine/codec/Codec.h"

namespace {

using namespace enginetest;

class RsaKeys : public ::testing::Test {
protected:
    Pair generate(int32_t bits, engine::EncryptionSchema schema = kOaep, const std::string& seed = "") {
        return newPair(context, bits, schema, seed);
    }
    std::shared_ptr<EngineAsymKey> load(const std::string& path, engine::KeyKind kind,
                                        engine::EncryptionSchema schema = kOaep) {
        return engine::detail::LoadRsaKey(context, path, kind, schema);
    }
    ErrorKind loadFailure(const std::string& path, engine::KeyKind kind, std::string* description = nullptr) {
        SCOPED_TRACE("loading " + path + " as kind " + std::to_string(static_cast<int32_t>(kind)));
        return kindOf([&] { load(path, kind); }, description);
    }
    // True when `verifier` accepts a signature that `signer` made.
    static bool signsFor(EngineAsymKey& signer, EngineAsymKey& verifier) {
        const std::string text = "key file round trip";
        return verifier.VerifyText(text, signer.SignText(text));
    }
    std::string writeFile(const std::string& name, const std::string& contents) const {
        writeAll(dir.file(name), contents);
        return dir.file(name);
    }
    // A 512-bit pair shared by the tests of this file (generation is tested on its
    // own); its progress reports go nowhere.
    Pair& shared() {
        static Pair pair = generate(512);
        return pair;
    }

    std::shared_ptr<ProgressHub> hub = std::make_shared<ProgressHub>();
    EngineContext context{hub, {}};
    ScratchDir dir;
};

// --- Generation ---------------------------------------------------------------------

TEST_F(RsaKeys, GeneratesKeysOfExactlyTheRequestedLength) {
    // A PKCS#1 v1.5 signature is exactly as long as the modulus.
    for (int32_t bits : {512, 1024}) {
        Pair pair = generate(bits);
        ASSERT_TRUE(pair.privateKey);
        ASSERT_TRUE(pair.publicKey);
        EXPECT_EQ(pair.privateKey->SignText("x").size(), static_cast<size_t>(bits / 8)) << bits;
        EXPECT_TRUE(signsFor(*pair.privateKey, *pair.publicKey)) << bits;
    }
}

TEST_F(RsaKeys, Generates2048BitKeysThatSignAndEncrypt) {
    Pair pair = generate(2048, kPkcs1);
    EXPECT_EQ(pair.privateKey->SignText("x").size(), 256u);
    EXPECT_TRUE(signsFor(*pair.privateKey, *pair.publicKey));
    const std::string message = "carried by a 2048-bit key";
    EXPECT_EQ(pair.privateKey->DecryptText(pair.publicKey->EncryptText(message)), message);
}

TEST_F(RsaKeys, TheSameSeedStillGivesDifferentKeys) {
    for (int32_t bits : {512, 2048}) {
        Pair first = generate(bits, kOaep, "same seed");
        Pair second = generate(bits, kOaep, "same seed");
        EXPECT_FALSE(signsFor(*first.privateKey, *second.publicKey)) << bits;
    }
}

// The 2048-bit primes are searched for on two threads, each with its own
// generator; the keys must stand every check the library's own would.
TEST_F(RsaKeys, GeneratedKeysPassEveryCheckOfAGoodKey) {
    Botan::AutoSeeded_RNG rng;
    const Botan::BigInt e(65537);
    for (int32_t bits : {512, 1024, 2048, 2048, 2048}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("key.pem");
        generate(bits, kOaep, "seed").privateKey->SaveToFile(path);
        std::unique_ptr<Botan::Private_Key> loaded(Botan::PKCS8::load_key(path, rng));
        const auto* key = dynamic_cast<const Botan::RSA_PrivateKey*>(loaded.get());
        ASSERT_TRUE(key);
        // The library's own checks; the strong ones end with a PSS signature
        // (SHA-256), which a 512-bit key is too short for.
        EXPECT_TRUE(key->check_key(rng, bits > 512));
        // Primes with 128-bit certainty, as the library's generator tests them.
        const Botan::BigInt &p = key->get_p(), &q = key->get_q();
        EXPECT_TRUE(Botan::is_prime(p, rng, 128, true));
        EXPECT_TRUE(Botan::is_prime(q, rng, 128, true));
        EXPECT_EQ((e * key->get_d()) % Botan::lcm(p - 1, q - 1), Botan::BigInt(1));
        EXPECT_EQ(key->get_e(), e);
        EXPECT_EQ(key->get_n().bits(), static_cast<size_t>(bits));
        EXPECT_EQ(p.bits(), static_cast<size_t>(bits / 2));
        EXPECT_EQ(q.bits(), static_cast<size_t>(bits / 2));
        EXPECT_EQ(Botan::gcd(e, p - 1), Botan::BigInt(1));
        EXPECT_EQ(Botan::gcd(e, q - 1), Botan::BigInt(1));
        // p and q far apart: |p - q| > 2^(bits/2 - 100), as FIPS 186-4 asks.
        const Botan::BigInt distance = p > q ? p - q : q - p;
        EXPECT_GT(distance.bits(), static_cast<size_t>(bits / 2 - 100));
    }
}

TEST_F(RsaKeys, RefusesUnsupportedKindLengthOrSchema) {
    std::shared_ptr<EngineAsymKey> publicKey;
    auto generationFailure = [&](engine::KeyKind kind, int32_t bits, engine::EncryptionSchema schema) {
        return kindOf([&] { engine::detail::NewRsaKeyPair(context, kind, bits, "", schema, publicKey); });
    };
    EXPECT_EQ(generationFailure(engine::KeyKind::PrivateKey, 512, kOaep), ErrorKind::InvalidInput);
    EXPECT_EQ(generationFailure(engine::KeyKind::KeyPair, 768, kOaep), ErrorKind::InvalidInput);
    EXPECT_EQ(generationFailure(engine::KeyKind::KeyPair, 0, kOaep), ErrorKind::InvalidInput);
    EXPECT_EQ(generationFailure(engine::KeyKind::KeyPair, 512, static_cast<engine::EncryptionSchema>(2)),
              ErrorKind::InvalidInput);
    EXPECT_EQ(generationFailure(engine::KeyKind::KeyPair, 512, static_cast<engine::EncryptionSchema>(-1)),
              ErrorKind::InvalidInput);
    EXPECT_FALSE(publicKey);
}

TEST_F(RsaKeys, GenerationReportsProgressFromZeroToFinished) {
    std::vector<int32_t> positions;
    hub->setHandler([&](int32_t position, int32_t, bool&) { positions.push_back(position); });
    generate(1024);
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_GT(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// At 2048 bits the calling thread reports while the second prime is still
// being searched for on the other thread; an abort there stops that search.
TEST_F(RsaKeys, AnAbortOnceTheFirstPrimeIsFoundStopsTheOtherSearch) {
    TestPacingClock clock(std::chrono::seconds(1));  // every chance to report is taken
    for (int run = 0; run < 3; ++run) {
        std::vector<int32_t> positions;
        hub->setHandler([&](int32_t position, int32_t, bool& abort) {
            positions.push_back(position);
            abort = position >= 50;
        });
        std::shared_ptr<EngineAsymKey> publicKey;
        EXPECT_EQ(kindOf([&] {
                      engine::detail::NewRsaKeyPair(context, engine::KeyKind::KeyPair, 2048, "", kOaep, publicKey);
                  }),
                  ErrorKind::Aborted);
        EXPECT_FALSE(publicKey);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back(), 50);
    }
}

TEST_F(RsaKeys, AnAbortedGenerationReturnsNoKey) {
    hub->setHandler([](int32_t, int32_t, bool& abort) { abort = true; });
    std::shared_ptr<EngineAsymKey> publicKey;
    EXPECT_EQ(kindOf([&] {
                  engine::detail::NewRsaKeyPair(context, engine::KeyKind::KeyPair, 1024, "", kOaep,
                                                publicKey);
              }),
              ErrorKind::Aborted);
    EXPECT_FALSE(publicKey);
}

TEST_F(RsaKeys, AnAbortDuringGenerationStopsIt) {
    // 512 and 1024 bits come from one library's generator, 2048 from the
    // other's. The first report waits out the pacing interval, so the next
    // chance to report comes while the primes are being searched.
    for (int32_t bits : {512, 1024, 2048}) {
        int reports = 0;
        hub->setHandler([&](int32_t, int32_t, bool& abort) {
            if (++reports == 1)
                waitForNextReport();
            else
                abort = true;
        });
        std::shared_ptr<EngineAsymKey> publicKey;
        EXPECT_EQ(kindOf([&] {
                      engine::detail::NewRsaKeyPair(context, engine::KeyKind::KeyPair, bits, "", kOaep,
                                                    publicKey);
                  }),
                  ErrorKind::Aborted)
            << bits;
        EXPECT_EQ(reports, 2) << bits;
        EXPECT_FALSE(publicKey) << bits;
    }
}

TEST_F(RsaKeys, TheRootHandsOutRsaKeysAndTheirProgress) {
    auto root = engine::CreateEngineRoot();
    int reports = 0;
    root->SetOnProcess([&](int32_t, int32_t, bool&) { ++reports; });
    std::shared_ptr<EngineAsymKey> publicKey;
    auto privateKey = root->NewKeyPair(engine::KeyKind::KeyPair, 512, "seed", kPkcs1, publicKey);
    ASSERT_TRUE(publicKey);
    EXPECT_GE(reports, 2);
    const std::string path = dir.file("public.pem");
    publicKey->SaveToFile(path);
    auto loaded = root->LoadKey(path, engine::KeyKind::PublicKey, kPkcs1);
    EXPECT_TRUE(signsFor(*privateKey, *loaded));
}

TEST_F(RsaKeys, KeysKeepWorkingAfterTheProgressTargetIsGone) {
    Pair pair = generate(512);
    hub.reset();
    EXPECT_TRUE(signsFor(*pair.privateKey, *pair.publicKey));
}

TEST_F(RsaKeys, APublicKeyCannotDecryptOrSign) {
    EngineAsymKey& publicKey = *shared().publicKey;
    const std::string cipher = publicKey.EncryptText("secret");
    const std::string file = dir.file("data.txt");
    writeAll(file, "data");
    EXPECT_EQ(kindOf([&] { publicKey.DecryptText(cipher); }), ErrorKind::MissingKey);
    EXPECT_EQ(kindOf([&] { publicKey.SignText("x"); }), ErrorKind::MissingKey);
    EXPECT_EQ(kindOf([&] { publicKey.SignFile(file); }), ErrorKind::MissingKey);
    EXPECT_EQ(kindOf([&] { publicKey.DecryptFile(file, dir.file("out")); }), ErrorKind::MissingKey);
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

// --- Saving ---------------------------------------------------------------------------

TEST_F(RsaKeys, SavesPrivateKeysAsPkcs8ReadableByTheOwnerOnly) {
    const std::string path = dir.file("private.pem");
    shared().privateKey->SaveToFile(path);
    EXPECT_EQ(readAll(path).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RsaKeys, SavesPublicKeysAsSubjectPublicKeyInfo) {
    const std::string path = dir.file("public.pem");
    shared().publicKey->SaveToFile(path);
    EXPECT_EQ(readAll(path).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
}

TEST_F(RsaKeys, SavingReplacesAnExistingFileWhole) {
    const std::string path = dir.file("key.pem");
    writeAll(path, std::string(100000, 'x'));
    ::chmod(path.c_str(), 0644);
    shared().privateKey->SaveToFile(path);
    EXPECT_EQ(readAll(path).find('x' + std::string(10, 'x')), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST_F(RsaKeys, SavingIntoAMissingFolderFailsAndWritesNothing) {
    std::string description;
    EXPECT_EQ(
        kindOf([&] { shared().publicKey->SaveToFile(dir.file("no/such/folder/key.pem")); }, &description),
        ErrorKind::Io);
    EXPECT_THAT(description, ::testing::HasSubstr("key.pem"));
    EXPECT_EQ(dir.names().size(), 0u);
}

TEST_F(RsaKeys, AnAbortedSaveLeavesTheOldFile) {
    const std::string path = dir.file("key.pem");
    writeAll(path, "old contents");
    Pair pair = generate(512);  // reports to this test's handler
    hub->setHandler([](int32_t position, int32_t, bool& abort) { abort = position > 100; });
    EXPECT_EQ(kindOf([&] { pair.privateKey->SaveToFile(path); }), ErrorKind::Aborted);
    EXPECT_EQ(readAll(path), "old contents");
    EXPECT_EQ(dir.names().size(), 1u);
}

// --- Loading what we saved ----------------------------------------------------------

TEST_F(RsaKeys, SavedKeysLoadBackAsTheSameKeys) {
    const std::string privatePath = dir.file("private.pem");
    const std::string publicPath = dir.file("public.pem");
    shared().privateKey->SaveToFile(privatePath);
    shared().publicKey->SaveToFile(publicPath);

    auto privateKey = load(privatePath, engine::KeyKind::PrivateKey);
    auto publicKey = load(publicPath, engine::KeyKind::PublicKey, kPkcs1);
    EXPECT_TRUE(signsFor(*privateKey, *shared().publicKey));
    EXPECT_TRUE(signsFor(*shared().privateKey, *publicKey));
    EXPECT_EQ(privateKey->DecryptText(publicKey->EncryptText("both ways")), "both ways");
    EXPECT_EQ(shared().privateKey->DecryptText(publicKey->EncryptText("old key")), "old key");

    // A loaded key saves to the same file again.
    const std::string again = dir.file("again.pem");
    privateKey->SaveToFile(again);
    EXPECT_EQ(readAll(again), readAll(privatePath));
}

TEST_F(RsaKeys, OurKeyFilesLoadInOpenssl) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const std::string privatePath = dir.file("private.pem");
    const std::string publicPath = dir.file("public.pem");
    shared().privateKey->SaveToFile(privatePath);
    shared().publicKey->SaveToFile(publicPath);
    EXPECT_TRUE(openssl("pkey -in " + privatePath + " -check -noout"));
    EXPECT_TRUE(openssl("pkey -pubin -in " + publicPath + " -noout"));
    // Both describe the same modulus.
    EXPECT_EQ(openssl("pkey -in " + privatePath + " -pubout"), readAll(publicPath));
    EXPECT_THAT(openssl("pkey -pubin -in " + publicPath + " -text_pub -noout"),
                ::testing::Optional(::testing::HasSubstr("512 bit")));
}

// --- Loading other forms -------------------------------------------------------------

struct ConvertedForm {
    const char* name;
    const char* opensslArguments;  // IN and OUT stand for the paths
    bool fromPrivate;              // converted from the private key file
    engine::KeyKind kind;
};

class RsaKeyForms : public RsaKeys, public ::testing::WithParamInterface<ConvertedForm> {};

TEST_P(RsaKeyForms, LoadsKeysThatOpensslWroteInThisForm) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const ConvertedForm& form = GetParam();
    const std::string privatePath = dir.file("private.pem");
    const std::string publicPath = dir.file("public.pem");
    const std::string converted = dir.file(std::string("converted-") + form.name);
    shared().privateKey->SaveToFile(privatePath);
    shared().publicKey->SaveToFile(publicPath);

    std::string arguments = form.opensslArguments;
    arguments.replace(arguments.find("IN"), 2, form.fromPrivate ? privatePath : publicPath);
    arguments.replace(arguments.find("OUT"), 3, converted);
    ASSERT_TRUE(openssl(arguments)) << arguments;

    auto key = load(converted, form.kind);
    if (form.kind == engine::KeyKind::PrivateKey)
        EXPECT_TRUE(signsFor(*key, *shared().publicKey));
    else
        EXPECT_TRUE(signsFor(*shared().privateKey, *key));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RsaKeyForms,
    ::testing::Values(
        ConvertedForm{"pkcs8-der", "pkey -in IN -outform DER -out OUT", true, engine::KeyKind::PrivateKey},
        ConvertedForm{"spki-der", "pkey -pubin -in IN -outform DER -out OUT", false,
                      engine::KeyKind::PublicKey},
        ConvertedForm{"pkcs1-pem", "rsa -in IN -traditional -out OUT", true, engine::KeyKind::PrivateKey},
        ConvertedForm{"pkcs1-der", "rsa -in IN -traditional -outform DER -out OUT", true,
                      engine::KeyKind::PrivateKey},
        ConvertedForm{"pkcs1-public-pem", "rsa -pubin -in IN -RSAPublicKey_out -out OUT", false,
                      engine::KeyKind::PublicKey},
        ConvertedForm{"pkcs1-public-der", "rsa -pubin -in IN -RSAPublicKey_out -outform DER -out OUT", false,
                      engine::KeyKind::PublicKey}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// --- Files that are not what the user said -----------------------------------------

TEST_F(RsaKeys, AFileOfTheOtherKindIsRefusedSayingWhichItHolds) {
    const std::string privatePath = dir.file("private.pem");
    const std::string publicPath = dir.file("public.pem");
    shared().privateKey->SaveToFile(privatePath);
    shared().publicKey->SaveToFile(publicPath);
    std::string description;
    EXPECT_EQ(loadFailure(publicPath, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("holds a public key, not a private key"));
    EXPECT_THAT(description, ::testing::HasSubstr(publicPath));
    // A private key is not taken as a public one either: the kind is the user's word.
    EXPECT_EQ(loadFailure(privatePath, engine::KeyKind::PublicKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("holds a private key, not a public key"));
}

TEST_F(RsaKeys, GarbageEmptyAndTruncatedFilesAreRefused) {
    const std::string privatePath = dir.file("private.pem");
    shared().privateKey->SaveToFile(privatePath);
    const std::string pem = readAll(privatePath);
    std::string binary;
    for (int i = 0; i < 1000; ++i) binary.push_back(static_cast<char>(i * 7919 % 251));

    const std::vector<std::pair<std::string, std::string>> files = {
        {"text.txt", "just some text\n"},
        {"binary.bin", binary},
        {"empty.pem", ""},
        {"half.pem", pem.substr(0, pem.size() / 2)},
        {"no-end.pem", pem.substr(0, pem.find("-----END"))},
        {"bad-body.pem", std::string(pem).replace(60, 8, "!!!!!!!!")},
        {"unknown-label.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
    };
    for (const auto& [name, contents] : files) {
        const std::string path = dir.file(name);
        writeAll(path, contents);
        std::string description;
        EXPECT_EQ(loadFailure(path, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile) << name;
        EXPECT_THAT(description, ::testing::HasSubstr(path)) << name;
        EXPECT_EQ(loadFailure(path, engine::KeyKind::PublicKey), ErrorKind::KeyFile) << name;
    }
}

TEST_F(RsaKeys, ATruncatedDerKeyIsRefused) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const std::string privatePath = dir.file("private.pem");
    const std::string derPath = dir.file("private.der");
    shared().privateKey->SaveToFile(privatePath);
    ASSERT_TRUE(openssl("pkey -in " + privatePath + " -outform DER -out " + derPath));
    const std::string der = readAll(derPath);
    writeAll(derPath, der.substr(0, der.size() - 20));
    EXPECT_EQ(loadFailure(derPath, engine::KeyKind::PrivateKey), ErrorKind::KeyFile);
}

TEST_F(RsaKeys, AMissingFileIsAnIoFailureNamingIt) {
    const std::string path = dir.file("missing.pem");
    std::string description;
    EXPECT_EQ(loadFailure(path, engine::KeyKind::PrivateKey, &description), ErrorKind::Io);
    EXPECT_THAT(description, ::testing::HasSubstr(path));
    EXPECT_THAT(description, ::testing::HasSubstr("No such file or directory"));
    EXPECT_EQ(loadFailure(dir.file(""), engine::KeyKind::PublicKey), ErrorKind::Io);  // a folder
}

TEST_F(RsaKeys, KeysOfOtherAlgorithmsAreRefused) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const std::string ecPrivate = dir.file("ec.pem");
    const std::string ecPublic = dir.file("ec-public.pem");
    ASSERT_TRUE(openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + ecPrivate));
    ASSERT_TRUE(openssl("pkey -in " + ecPrivate + " -pubout -out " + ecPublic));
    std::string description;
    EXPECT_EQ(loadFailure(ecPrivate, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("only RSA keys"));
    EXPECT_EQ(loadFailure(ecPublic, engine::KeyKind::PublicKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("only RSA keys"));
}

TEST_F(RsaKeys, PasswordProtectedAndTooShortKeysAreRefused) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const std::string privatePath = dir.file("private.pem");
    const std::string encrypted = dir.file("encrypted.pem");
    const std::string shortKey = dir.file("short.pem");
    shared().privateKey->SaveToFile(privatePath);
    ASSERT_TRUE(openssl("pkcs8 -topk8 -in " + privatePath + " -passout pass:secret -out " + encrypted));
    std::string description;
    EXPECT_EQ(loadFailure(encrypted, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("password-protected"));
    const std::string encryptedDer = dir.file("encrypted.der");
    ASSERT_TRUE(openssl("pkcs8 -topk8 -in " + privatePath + " -passout pass:secret -outform DER -out " +
                        encryptedDer));
    EXPECT_EQ(loadFailure(encryptedDer, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile);
    EXPECT_THAT(description, ::testing::HasSubstr("password-protected"));

    if (openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:384 -out " + shortKey)) {
        EXPECT_EQ(loadFailure(shortKey, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile);
        EXPECT_THAT(description, ::testing::HasSubstr("384-bit"));
    }
}

// RFC 8017's multi-prime keys, as `openssl genpkey` makes them: valid, but not
// usable by the library, so they are named for what they are, not as damaged.
TEST_F(RsaKeys, KeysOfMoreThanTwoPrimesAreRefusedAsSuch) {
    if (!haveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
    const std::string pkcs8 = dir.file("three-primes.pem");
    const std::string pkcs1 = dir.file("three-primes-pkcs1.der");
    ASSERT_TRUE(openssl(
        "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_primes:3 -out " + pkcs8));
    ASSERT_TRUE(openssl("rsa -in " + pkcs8 + " -traditional -outform DER -out " + pkcs1));
    for (const std::string& path : {pkcs8, pkcs1}) {
        for (const auto kind : {engine::KeyKind::PrivateKey, engine::KeyKind::PublicKey}) {
            std::string description;
            EXPECT_EQ(loadFailure(path, kind, &description), ErrorKind::KeyFile) << path;
            EXPECT_THAT(description,
                        ::testing::HasSubstr("made of more than two primes, which is not supported"))
                << path;
        }
    }
}

// --- Crafted key files ---------------------------------------------------------------

// The DER bytes inside a PEM text.
std::string derOf(const std::string& pem) {
    const size_t begin = pem.find('\n', pem.find("-----BEGIN")) + 1;
    const size_t end = pem.find("-----END");
    return engine::detail::decode(engine::detail::Encoding::Base64, pem.substr(begin, end - begin));
}

std::string pemOf(const std::string& label, const std::string& der) {
    return "-----BEGIN " + label + "-----\n" + engine::detail::encode(engine::detail::Encoding::Base64, der) +
           "\n-----END " + label + "-----\n";
}

// `der` with the first `from` replaced by `to`, which is as long.
std::string patched(std::string der, const std::string& from, const std::string& to) {
    const size_t at = der.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) der.replace(at, from.size(), to);
    return der;
}

const std::string kExponent65537("\x02\x03\x01\x00\x01", 5);
const std::string kRsaEncryptionOid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 11);
const std::string kRsaPssOid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A", 11);

TEST_F(RsaKeys, APrivateKeyWhoseNumbersDoNotFitIsRefusedInOurWords) {
    const std::string der = derOf(kVectorKey);
    // p, q and the CRT values kept; e (then d) changed.
    const std::string otherE = patched(der, kExponent65537, std::string("\x02\x03\x01\x00\x03", 5));
    std::string otherD = der;
    const size_t d = der.find(kExponent65537) + kExponent65537.size();
    ASSERT_EQ(der[d], '\x02');
    otherD[d + 20] ^= 0x40;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"other-e.der", otherE},
        {"other-e.pem", pemOf("PRIVATE KEY", otherE)},
        {"other-d.der", otherD},
    };
    for (const auto& [name, contents] : files) {
        const std::string path = writeFile(name, contents);
        std::string description;
        EXPECT_EQ(loadFailure(path, engine::KeyKind::PrivateKey, &description), ErrorKind::KeyFile) << name;
        EXPECT_THAT(description, ::testing::HasSubstr("do not fit together")) << name;
        for (const char* internal : {"Botan", "ssert", ".cpp", "Internal error"})
            EXPECT_THAT(description, ::testing::Not(::testing::HasSubstr(internal))) << name;
    }
    // The key they came from still loads and works.
    auto key = load(writeFile("vector.der", der), engine::KeyKind::PrivateKey);
    EXPECT_EQ(key->DecryptText(key->EncryptText("fits")), "fits");
}

// A PKCS#1 private key of another version: the library refuses it, and its
// version number is not then read as the modulus of a public key.
TEST_F(RsaKeys, APkcs1PrivateKeyOfAnotherVersionIsDamagedNotATinyKey) {
    const std::string der = derOf(kVectorKey);
    // PrivateKeyInfo: version, algorithm, then the RSAPrivateKey in an OCTET STRING.
    const size_t inner = der.find(std::string("\x02\x01\x00\x02\x41", 5), 4);
    ASSERT_NE(inner, std::string::npos);
    const std::string pkcs1 = der.substr(inner - 4);
    ASSERT_EQ(pkcs1.substr(0, 2), std::string("\x30\x82", 2));
    for (const char version : {'\x01', '\x02'}) {
        std::string other = pkcs1;
        other[6] = version;
        for (const auto& [name, contents] : {std::pair<std::string, std::string>{"other-version.der", other},
                                             {"other-version.pem", pemOf("RSA PRIVATE KEY", other)}}) {
            for (const auto kind : {engine::KeyKind::PrivateKey, engine::KeyKind::PublicKey}) {
                std::string description;
                EXPECT_EQ(loadFailure(writeFile(name, contents), kind, &description), ErrorKind::KeyFile)
                    << name;
                EXPECT_THAT(description, ::testing::HasSubstr("is a damaged or truncated key file"))
                    << name << " version " << int(version);
            }
        }
    }
    auto key = load(writeFile("version-0.der", pkcs1), engine::KeyKind::PrivateKey);
    EXPECT_EQ(key->DecryptText(key->EncryptText("fits")), "fits");
}

TEST_F(RsaKeys, PasswordProtectedKeysAreSaidToBeSoInDerToo) {
    // EncryptedPrivateKeyInfo: PBES2 (parameters left empty) and 16 bytes of "encrypted key".
    const std::string encrypted = std::string("\x30\x21\x30\x0D\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x05\x0D"
                                              "\x30\x00\x04\x10",
                                              19) +
                                  std::string(16, '\x5A');
    for (const auto& [name, contents] :
         {std::pair<std::string, std::string>{"encrypted.der", encrypted},
          {"encrypted.pem", pemOf("ENCRYPTED PRIVATE KEY", encrypted)}}) {
        std::string description;
        EXPECT_EQ(loadFailure(writeFile(name, contents), engine::KeyKind::PrivateKey, &description),
                  ErrorKind::KeyFile);
        EXPECT_THAT(description, ::testing::HasSubstr("is a password-protected key file, which is not supported"))
            << name;
    }
}

TEST_F(RsaKeys, RsaPssKeysAreOfAnUnsupportedKind) {
    const std::string publicPath = dir.file("public.pem");
    shared().publicKey->SaveToFile(publicPath);
    const std::string pssPrivate = patched(derOf(kVectorKey), kRsaEncryptionOid, kRsaPssOid);
    const std::string pssPublic = patched(derOf(readAll(publicPath)), kRsaEncryptionOid, kRsaPssOid);
    const struct {
        std::string name;
        std::string contents;
        engine::KeyKind kind;
    } files[] = {
        {"pss-private.der", pssPrivate, engine::KeyKind::PrivateKey},
        {"pss-private.pem", pemOf("PRIVATE KEY", pssPrivate), engine::KeyKind::PrivateKey},
        {"pss-public.der", pssPublic, engine::KeyKind::PublicKey},
        {"pss-public.pem", pemOf("PUBLIC KEY", pssPublic), engine::KeyKind::PublicKey},
    };
    for (const auto& file : files) {
        std::string description;
        EXPECT_EQ(loadFailure(writeFile(file.name, file.contents), file.kind, &description), ErrorKind::KeyFile);
        EXPECT_THAT(description, ::testing::HasSubstr("unsupported kind (RSA-PSS)")) << file.name;
    }
}

TEST_F(RsaKeys, RefusesUnsupportedLoadKindOrSchema) {
    const std::string path = dir.file("private.pem");
    shared().privateKey->SaveToFile(path);
    EXPECT_EQ(loadFailure(path, engine::KeyKind::KeyPair), ErrorKind::InvalidInput);
    EXPECT_EQ(
        kindOf([&] { load(path, engine::KeyKind::PrivateKey, static_cast<engine::EncryptionSchema>(7)); }),
        ErrorKind::InvalidInput)
        << "schema 7";
}

}  // namespace
