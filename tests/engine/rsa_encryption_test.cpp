// RSA encryption: texts and files of any length under both schemas, and the
// one message every wrong key or damaged container gets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Container.h"
#include "engine/Rsa.h"

namespace {

using engine::EngineAsymKey;
using engine::EngineError;
using engine::ErrorKind;
using engine::detail::EngineContext;
using engine::detail::ProgressHub;
namespace fs = std::filesystem;

constexpr int32_t kOaep = 1;
constexpr int32_t kPkcs1 = 0;

struct Pair {
    std::shared_ptr<EngineAsymKey> privateKey;
    std::shared_ptr<EngineAsymKey> publicKey;
};

struct Failure {
    ErrorKind kind = ErrorKind::Internal;
    std::string description;
    bool failed = false;
};

Failure failureOf(const std::function<void()>& call) {
    Failure failure;
    try {
        call();
    } catch (const EngineError& error) {
        failure = Failure{error.kind(), error.what(), true};
    }
    return failure;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string patterned(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 167 + i / 1009) & 0xff);
    return data;
}

class RsaEncryption : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_hub = std::make_shared<ProgressHub>();
        s_context = EngineContext{s_hub, {}};
        s_oaep512 = makePair(512, kOaep);
        s_pkcs512 = makePair(512, kPkcs1);
        s_oaep1024 = makePair(1024, kOaep);
        s_pkcs1024 = makePair(1024, kPkcs1);
    }
    static void TearDownTestSuite() {
        s_oaep512 = s_pkcs512 = s_oaep1024 = s_pkcs1024 = Pair{};
        s_hub.reset();
    }
    static Pair makePair(int32_t bits, int32_t schema) {
        Pair pair;
        pair.privateKey =
            engine::detail::NewRsaKeyPair(s_context, engine::KeyPair, bits, "", schema, pair.publicKey);
        return pair;
    }
    static std::vector<Pair*> allPairs() { return {&s_oaep512, &s_pkcs512, &s_oaep1024, &s_pkcs1024}; }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rsa-enc-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        for (Pair* pair : allPairs()) {
            for (EngineAsymKey* key : {pair->privateKey.get(), pair->publicKey.get()}) {
                key->Encoding(engine::Binary);
                key->Compression(0);
            }
        }
    }
    void TearDown() override {
        s_hub->setHandler(nullptr);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    std::string writeFile(const std::string& name, const std::string& contents) {
        std::ofstream(path(name), std::ios::binary) << contents;
        return path(name);
    }
    size_t entries() const { return std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()); }

    static std::shared_ptr<ProgressHub> s_hub;
    static EngineContext s_context;
    static Pair s_oaep512, s_pkcs512, s_oaep1024, s_pkcs1024;
    fs::path m_dir;
};

std::shared_ptr<ProgressHub> RsaEncryption::s_hub;
EngineContext RsaEncryption::s_context;
Pair RsaEncryption::s_oaep512, RsaEncryption::s_pkcs512, RsaEncryption::s_oaep1024, RsaEncryption::s_pkcs1024;

// --- Round trips ----------------------------------------------------------------------

TEST_F(RsaEncryption, TextsOfEverySizeComeBackUnderBothSchemasAndAllEncodings) {
    for (Pair* pair : allPairs()) {
        for (int32_t encoding : {engine::Binary, engine::Base64, engine::Hex}) {
            pair->publicKey->Encoding(encoding);
            for (size_t size : {0, 1, 15, 16, 17, 22, 23, 1000, 70000}) {
                const std::string plain = patterned(size);
                const std::string cipher = pair->publicKey->EncryptText(plain);
                EXPECT_EQ(pair->privateKey->DecryptText(cipher), plain)
                    << "encoding " << encoding << " size " << size;
            }
        }
    }
}

TEST_F(RsaEncryption, TheOutputTakesTheKeysEncoding) {
    const std::string plain = "form";
    s_oaep512.publicKey->Encoding(engine::Base64);
    const std::string base64 = s_oaep512.publicKey->EncryptText(plain);
    EXPECT_EQ(base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    s_oaep512.publicKey->Encoding(engine::Hex);
    const std::string hex = s_oaep512.publicKey->EncryptText(plain);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hex.size() % 2, 0u);
}

TEST_F(RsaEncryption, DecryptionRecognisesTheFormWhateverTheKeyIsSetTo) {
    const std::string plain = "any form";
    for (int32_t written : {engine::Binary, engine::Base64, engine::Hex}) {
        s_pkcs512.publicKey->Encoding(written);
        const std::string cipher = s_pkcs512.publicKey->EncryptText(plain);
        for (int32_t setting : {engine::Binary, engine::Base64, engine::Hex}) {
            s_pkcs512.privateKey->Encoding(setting);
            EXPECT_EQ(s_pkcs512.privateKey->DecryptText(cipher), plain) << written << " read as " << setting;
        }
    }
}

TEST_F(RsaEncryption, EncryptionIsFreshEveryTime) {
    const std::string plain = "same text";
    EXPECT_NE(s_oaep512.publicKey->EncryptText(plain), s_oaep512.publicKey->EncryptText(plain));
    EXPECT_NE(s_pkcs512.publicKey->EncryptText(plain), s_pkcs512.publicKey->EncryptText(plain));
}

TEST_F(RsaEncryption, APrivateKeyEncryptsForItself) {
    s_oaep1024.privateKey->Encoding(engine::Hex);
    const std::string cipher = s_oaep1024.privateKey->EncryptText("to myself");
    EXPECT_EQ(s_oaep1024.privateKey->DecryptText(cipher), "to myself");
}

TEST_F(RsaEncryption, TheSchemaIsReadFromTheData) {
    // The same private key loaded under the other schema still decrypts.
    const std::string keyFile = path("private.pem");
    s_oaep512.privateKey->SaveToFile(keyFile);
    auto asPkcs1 = engine::detail::LoadRsaKey(s_context, keyFile, engine::PrivateKey, kPkcs1);
    auto asOaep = engine::detail::LoadRsaKey(s_context, keyFile, engine::PrivateKey, kOaep);
    EXPECT_EQ(asPkcs1->DecryptText(s_oaep512.publicKey->EncryptText("oaep")), "oaep");
    EXPECT_EQ(asOaep->DecryptText(asPkcs1->EncryptText("pkcs1")), "pkcs1");
}

TEST_F(RsaEncryption, CompressionShrinksRepetitiveDataAndIsUndoneOnDecryption) {
    const std::string plain(200000, 'a');
    s_oaep512.publicKey->Compression(9);
    const std::string compressed = s_oaep512.publicKey->EncryptText(plain);
    s_oaep512.publicKey->Compression(0);
    const std::string stored = s_oaep512.publicKey->EncryptText(plain);
    EXPECT_LT(compressed.size(), 10000u);
    EXPECT_GT(stored.size(), plain.size());
    // The decrypting side's own level plays no part.
    s_oaep512.privateKey->Compression(-1);
    EXPECT_EQ(s_oaep512.privateKey->DecryptText(compressed), plain);
    EXPECT_EQ(s_oaep512.privateKey->DecryptText(stored), plain);
}

TEST_F(RsaEncryption, RefusesUnsupportedCompressionOrEncoding) {
    EXPECT_EQ(failureOf([] { s_oaep512.publicKey->Compression(10); }).kind, ErrorKind::InvalidInput);
    EXPECT_EQ(failureOf([] { s_oaep512.publicKey->Compression(-2); }).kind, ErrorKind::InvalidInput);
    EXPECT_EQ(failureOf([] { s_oaep512.publicKey->Encoding(3); }).kind, ErrorKind::InvalidInput);
}

// --- Wrong keys and damaged data ---------------------------------------------------------

TEST_F(RsaEncryption, EveryWrongKeyGetsTheSameMessage) {
    const std::string plain = "for one key only";
    const std::vector<std::pair<Pair*, Pair*>> wrong = {
        {&s_oaep512, &s_pkcs512},  // same size, other key
        {&s_pkcs512, &s_oaep512},
        {&s_oaep512, &s_oaep1024},  // other size
        {&s_pkcs1024, &s_pkcs512},
    };
    std::set<std::string> descriptions;
    for (const auto& [sender, receiver] : wrong) {
        const std::string cipher = sender->publicKey->EncryptText(plain);
        const Failure failure = failureOf([&] { receiver->privateKey->DecryptText(cipher); });
        ASSERT_TRUE(failure.failed);
        EXPECT_EQ(failure.kind, ErrorKind::WrongKeyOrDamaged);
        descriptions.insert(failure.description);
    }
    EXPECT_EQ(descriptions.size(), 1u) << *descriptions.begin();
}

TEST_F(RsaEncryption, NoChangedByteGoesUnnoticed) {
    const std::string plain = "short and sealed";
    const std::string cipher = s_oaep512.publicKey->EncryptText(plain);
    const std::string wrongKeyMessage =
        failureOf([&] { s_pkcs512.privateKey->DecryptText(cipher); }).description;
    for (size_t i = 0; i < cipher.size(); ++i) {
        std::string changed = cipher;
        changed[i] ^= 0x01;
        const Failure failure = failureOf([&] { s_oaep512.privateKey->DecryptText(changed); });
        ASSERT_TRUE(failure.failed) << "byte " << i;
        EXPECT_THAT(failure.kind, ::testing::AnyOf(ErrorKind::WrongKeyOrDamaged, ErrorKind::NotOurData,
                                                   ErrorKind::WrongSettings))
            << "byte " << i;
        // Damage to the wrapped secret reads exactly like a wrong key.
        if (failure.kind == ErrorKind::WrongKeyOrDamaged) {
            EXPECT_EQ(failure.description, wrongKeyMessage) << "byte " << i;
        }
    }
}

TEST_F(RsaEncryption, TruncatedDataIsRefused) {
    const std::string cipher = s_pkcs1024.publicKey->EncryptText(patterned(5000));
    for (size_t length :
         {size_t{0}, size_t{5}, size_t{40}, size_t{200}, cipher.size() / 2, cipher.size() - 1}) {
        const Failure failure =
            failureOf([&] { s_pkcs1024.privateKey->DecryptText(cipher.substr(0, length)); });
        ASSERT_TRUE(failure.failed) << length;
        EXPECT_THAT(failure.kind, ::testing::AnyOf(ErrorKind::WrongKeyOrDamaged, ErrorKind::NotOurData))
            << length;
    }
}

TEST_F(RsaEncryption, PasswordEncryptedDataAsksForThePassword) {
    engine::detail::PasswordKeySealer sealer("password", 1000);
    const std::string cipher = engine::detail::sealText(
        s_context, 0, "by password", engine::detail::rsaSealSettings(0, engine::detail::Encoding::Binary),
        sealer);
    EXPECT_EQ(failureOf([&] { s_oaep512.privateKey->DecryptText(cipher); }).kind, ErrorKind::WrongSettings);
}

// --- Files -------------------------------------------------------------------------------

TEST_F(RsaEncryption, FilesOfEverySizeComeBack) {
    // Sizes around the read chunk, and one that takes the two-thread path.
    for (size_t size : {size_t{0}, size_t{1}, size_t{196607}, size_t{196609}, size_t{1200000}}) {
        for (int32_t encoding : {engine::Binary, engine::Base64}) {
            const std::string plain = patterned(size);
            const std::string source = writeFile("plain", plain);
            s_oaep512.publicKey->Encoding(encoding);
            s_oaep512.publicKey->Compression(size % 2 ? 6 : 0);
            s_oaep512.publicKey->EncryptFile(source, path("sealed"));
            s_oaep512.privateKey->DecryptFile(path("sealed"), path("opened"));
            EXPECT_EQ(readAll(path("opened")), plain) << size << " " << encoding;
            // A sealed file is a container like a sealed text.
            EXPECT_EQ(s_oaep512.privateKey->DecryptText(readAll(path("sealed"))), plain) << size;
        }
    }
}

TEST_F(RsaEncryption, AFileForAnotherKeyLeavesTheTargetAlone) {
    const std::string source = writeFile("plain", patterned(50000));
    s_oaep512.publicKey->EncryptFile(source, path("sealed"));
    const std::string target = writeFile("target", "existing");
    const Failure failure = failureOf([&] { s_pkcs512.privateKey->DecryptFile(path("sealed"), target); });
    EXPECT_EQ(failure.kind, ErrorKind::WrongKeyOrDamaged);
    EXPECT_EQ(readAll(target), "existing");
    EXPECT_EQ(entries(), 3u);  // plain, sealed, target: no temporary left behind
}

TEST_F(RsaEncryption, AnAbortLeavesNoFile) {
    const std::string source = writeFile("plain", patterned(300000));
    s_hub->setHandler([](int32_t position, int32_t, bool& abort) { abort = position > 100; });
    EXPECT_EQ(failureOf([&] { s_oaep512.publicKey->EncryptFile(source, path("sealed")); }).kind,
              ErrorKind::Aborted);
    EXPECT_FALSE(fs::exists(path("sealed")));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RsaEncryption, MissingSourceFilesAreIoFailuresNamingThem) {
    const std::string missing = path("missing");
    for (const Failure& failure :
         {failureOf([&] { s_oaep512.publicKey->EncryptFile(missing, path("out")); }),
          failureOf([&] { s_oaep512.privateKey->DecryptFile(missing, path("out")); })}) {
        EXPECT_EQ(failure.kind, ErrorKind::Io);
        EXPECT_THAT(failure.description, ::testing::HasSubstr(missing));
    }
    EXPECT_EQ(entries(), 0u);
}

// --- Data written by an earlier build ----------------------------------------------------

// A 512-bit key and two containers made with it on the day the format was
// fixed ("Hello, Quorval!", OAEP and stored; PKCS#1 v1.5 and compressed at
// level 9). The wrapped secrets were checked with `openssl pkeyutl -decrypt`.
const char kVectorKey[] = R"(-----BEGIN PRIVATE KEY-----
MIIBUgIBADANBgkqhkiG9w0BAQEFAASCATwwggE4AgEAAkEAysjqs/KP65AJoVM+
STWwn+91wT5L6//Egr1TMYAE+LVg/wtXYcAifCReO5dbzQVsNoe6mf0jrA+v/B9+
zV6J7QIDAQABAj9VgzXTILC+sPMwIDvSXa7MTpc2rBopdqYtZHqNtqi/IHG0lMMi
emPwn86M6ITAtNLKwkpqm7izd14daws1zZECIQDe+i/Uo+/szWgAK6nbAa4H/1gf
bbRBUzL9gBcXcq7G6QIhAOjRKpjdlIrsP7dvyAtaYjSTlPKbAiuqOqJyaJtT75Bl
AiBcIZX3z5EIEEtDnsb9FfGZnlkEC2kqgL0V34IrDxjGWQIgK8M9jZSBGogEBhgl
8zRfJ2Dia6QFiW2rLePxk9j4PB0CIDewJY5C/LoSV7M72tQtIoAS7GwpjaUGP6QT
NcWkHDcm
-----END PRIVATE KEY-----
)";

const char kVectorOaep[] =
    "8f515256431a0102002001010000102c6637365fbfb395f9e00dae96f2e50900410180d2e59d29325e6e5aa2fd401959"
    "70b99126a53143cb493493dfa095340d5991433a03be66667c89152e0fb4034473cb9f16d3f24c03307a580f4aca4ea2"
    "2d56bd4f64cdf7c64613f36af7dc526a13bf689da9dab35aaa633ff8be55ac2486e7c638f6520f89d501d132b2e5bc81"
    "3ad2000000000000000f18e09a0c0353b79d5dfe78f981ce4a8ca5127e916aa9588df086e00503f22ffb";

const char kVectorPkcs1Compressed[] =
    "8f515256431a010200200101010910f37775aab249cc84b9a147cc4b5591c500410097d3d3b8154629ad3c407bf66cf5"
    "f23aea22db06c8ad97e662f5461f4b8080547064d3a13f24538c2e420f3568f68219ce1d9c3f2c09d4f497db9852bf94"
    "eee82d05017c1e5c69fa73d58308b65a7665018eac23741ebd5fdc142042bf2af08ce529ff4ad7a995f16a8bb8e70a72"
    "b244d9786e372438038659984af5f289c0b2000000000000001717dc6b5cd058b83b807e8b1757fb47bb3e10076e087e"
    "65590ea7e7c2b044e48f";

TEST_F(RsaEncryption, DataWrittenByAnEarlierBuildStillDecrypts) {
    std::ofstream(path("vector.pem")) << kVectorKey;
    auto key = engine::detail::LoadRsaKey(s_context, path("vector.pem"), engine::PrivateKey, kOaep);
    EXPECT_EQ(key->DecryptText(kVectorOaep), "Hello, Quorval!");
    EXPECT_EQ(key->DecryptText(kVectorPkcs1Compressed), "Hello, Quorval!");
}

}  // namespace
