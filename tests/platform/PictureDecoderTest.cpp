/*
 * Tests DecodeOtherPicture, which turns non-JPEG picture data into RGB pixels. A PNG from the test
 * kit must come back pixel for pixel, a PNG whose chunk lengths reach past the end of the data
 * must be refused with an Italian message, and data that is empty or neither PNG nor GIF must be
 * refused too. ErrorOf turns the thrown Error into text so that each test can look for words in
 * it.
 */
#include "platform/PictureDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "tests/support/Png.h"

namespace molvera {
namespace {

// Colours wrap when cast to 8 bits: pixel 40 gets red 280 mod 256 = 24.
RgbImage Pattern(int width, int height) {
  RgbImage im{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    im.rgb.insert(im.rgb.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13), 200});
  return im;
}

std::string ErrorOf(const Bytes& data) {
  try {
    DecodeOtherPicture(data);
  } catch (const Error& e) {
    return e.what();
  }
  // When nothing throws, the result contains none of the expected words, so the check fails and
  // the streamed text shows why.
  return "no error";
}

TEST(PictureDecoder, APngDecodesPixelForPixel) {
  const RgbImage image = Pattern(5, 3);
  const RgbImage back = DecodeOtherPicture(testkit::EncodePng(image));
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgb, image.rgb);
}

// Found by fuzzing: 177 bytes of PNG whose data chunk declared 1.5 GB made the decoder allocate it.
TEST(PictureDecoder, APngWhosePartsReachPastItsEndIsRefusedBeforeDecoding) {
  const Bytes png = testkit::EncodePng(Pattern(9, 6));
  Bytes lying = png;
  // 8 + 12 + 13 = 33, the offset of the IDAT length field; its four bytes are 33-36 and the chunk
  // type is 37-40.
  const std::size_t idat = 8 + 12 + 13;  // after the signature and the 13-byte header chunk
  ASSERT_EQ(std::string(lying.begin() + idat + 4, lying.begin() + idat + 8), "IDAT");
  // The two high bytes of the big-endian length are overwritten, so the chunk claims far more
  // bytes than the data holds.
  lying[idat] = 0x5C;
  lying[idat + 1] = 0x49;
  EXPECT_NE(ErrorOf(lying).find("Immagine PNG danneggiata: un blocco dichiara 1548"), std::string::npos)
      << ErrorOf(lying);
  // Cutting 20 bytes into the IDAT chunk leaves its honest length reaching past the end as well.
  const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(idat + 20));
  EXPECT_NE(ErrorOf(cut).find("danneggiata"), std::string::npos) << ErrorOf(cut);
}

TEST(PictureDecoder, OnlyPngAndGifReachTheDecoder) {
  // Neither byte sequence begins with a PNG or a GIF signature, so both must get the "non
  // convertibile" message.
  const Bytes icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  const Bytes targa = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 255, 0, 0};  // 1 x 1, no signature
  for (const Bytes& data : {icon, targa}) EXPECT_NE(ErrorOf(data).find("non convertibile"), std::string::npos);
  EXPECT_NE(ErrorOf({}).find("vuota"), std::string::npos);
}

}  // namespace
}  // namespace molvera
