// SPDX-License-Identifier: GPL-3.0-or-later
// Quality and speed of `biostool convert` against the by-hand path
//   convert-im6.q16 IN -resize 640x480> -colors N -type Palette BMP3:out.bmp
//
// The pictures are made here (a photo-like picture, an artwork, a logo with transparency
// over coloured pixels) plus the logo that Debian's debconf package ships, when it is
// there. For 256, 64 and 16 colours, the error of each output is the mean squared error
// against the source resized to the output's size (Lanczos, transparency over black), both
// blurred with a Gaussian of sigma 1 first, so that dithering counts as the eye sees it.
// The targets hold for the libvips reference; the ratios against a reference resized by
// ImageMagick itself are shown beside them.
// Speed: a 4096 x 4096 WebP through both, side by side, five runs each in turn, medians.
//
//   convert_quality [BIOSTOOL]     (default: the biostool of this build)
//
// With CONVERT_QUALITY_KEEP set in the environment the pictures stay in their folder.
//
// Exit code 0 when the targets hold: geometric mean of the error ratios at most 0.8, no
// ratio above 1.5, and the WebP conversion in at most half the time.
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

constexpr const char kImageMagick[] = "convert-im6.q16";
constexpr const char kDebianLogo[] = "/usr/share/pixmaps/debian-logo.png";
constexpr int kSpeedRuns = 5;

// Runs a program without a shell; its exit code, or -1.
int Run(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimedRun(const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  if (Run(args) != 0) {
    std::fprintf(stderr, "failed: %s\n", args[0].c_str());
    std::exit(2);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 8-bit values 0..255 from any band values.
VImage Stretched(const VImage& in) {
  double lo = in.min(), hi = in.max();
  return ((in - lo) * (255.0 / std::max(hi - lo, 1e-9))).cast(VIPS_FORMAT_UCHAR);
}

VImage Srgb(const VImage& three) {
  return three.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A w x h band of normally distributed values from a fixed seed: the pictures are the same
// in every run.
VImage Noise(int w, int h, unsigned seed, double sigma) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.0f, static_cast<float>(sigma));
  auto* data = static_cast<float*>(g_malloc(sizeof(float) * size_t(w) * size_t(h)));
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) data[i] = normal(random);
  return VImage::new_from_memory_steal(data, sizeof(float) * size_t(w) * size_t(h), w, h, 1,
                                       VIPS_FORMAT_FLOAT);
}

// Clouds: noise at every scale from a few cells to a few pixels, coarse scales strongest.
VImage Clouds(int w, int h, unsigned seed) {
  VImage sum = VImage::black(w, h).cast(VIPS_FORMAT_FLOAT);
  double amplitude = 1.0;
  for (int cells = 3; cells < w / 2; cells *= 2, amplitude *= 0.55) {
    const int ch = std::max(2, cells * h / w);
    VImage grid = Noise(cells, ch, seed++, 1.0);
    sum = sum +
          grid.resize(
              double(w) / cells,
              VImage::option()->set("vscale", double(h) / ch)->set("kernel", VIPS_KERNEL_CUBIC)) *
              amplitude;
  }
  return Stretched(sum.crop(0, 0, w, h));
}

// A photo-like picture: clouds of light and colour, a few objects with soft edges, sensor
// noise.
VImage Photo(int w, int h) {
  VImage r = Clouds(w, h, 11), g = Clouds(w, h, 23), b = Clouds(w, h, 37);
  VImage ramp = VImage::xyz(w, h)[0] * (255.0 / w);
  VImage img =
      Srgb((r.bandjoin(g).bandjoin(b) * 0.6 + ramp.bandjoin(ramp * 0.5).bandjoin(255 - ramp) * 0.4)
               .cast(VIPS_FORMAT_UCHAR))
          .copy_memory();
  const int objects[][6] = {{400, 300, 180, 230, 60, 40},
                            {1100, 700, 260, 30, 90, 200},
                            {800, 950, 120, 250, 220, 60},
                            {1350, 250, 90, 240, 240, 230},
                            {250, 900, 200, 20, 20, 30}};
  for (const auto& o : objects) {
    img.draw_circle({double(o[3]), double(o[4]), double(o[5])}, o[0] * w / 1600, o[1] * h / 1200,
                    o[2] * w / 1600, VImage::option()->set("fill", true));
  }
  img = img.gaussblur(1.3);
  VImage noise = Noise(w, h, 5, 5.0);
  return Srgb((img + noise.bandjoin(noise).bandjoin(noise)).cast(VIPS_FORMAT_UCHAR));
}

// Flat-coloured artwork with hard edges and a gradient sky.
VImage Artwork(int w, int h) {
  VImage xyz = VImage::xyz(w, h);
  VImage sky = xyz[1] * (200.0 / h);
  VImage img = Srgb((sky * 0.3 + 40).bandjoin(sky * 0.6 + 60).bandjoin(255 - sky * 0.4))
                   .cast(VIPS_FORMAT_UCHAR)
                   .copy_memory();
  img.draw_rect({40, 120, 40}, 0, h * 2 / 3, w, h / 3, VImage::option()->set("fill", true));
  img.draw_circle({250, 210, 40}, w * 4 / 5, h / 5, h / 8, VImage::option()->set("fill", true));
  for (int i = 0; i < 7; ++i) {
    int x = w / 10 + i * w / 8, bh = h / 6 + (i * 37) % (h / 4);
    img.draw_rect({double(60 + i * 25), double(30 + i * 10), double(200 - i * 20)}, x,
                  h * 2 / 3 - bh, w / 12, bh, VImage::option()->set("fill", true));
    img.draw_rect({250, 250, 200}, x + w / 48, h * 2 / 3 - bh + h / 40, w / 60, h / 40,
                  VImage::option()->set("fill", true));
  }
  for (int i = 0; i < 12; ++i) {
    img.draw_line({255, 80, 80}, 0, h - 1 - i * 3, w - 1, h * 2 / 3 + i * 7);
  }
  return img;
}

// A round logo with a soft edge on a transparent ground whose pixels still carry colour.
VImage Logo(int w, int h) {
  VImage xyz = VImage::xyz(w, h);
  VImage dx = xyz[0] - w / 2.0, dy = xyz[1] - h / 2.0;
  VImage d = (dx * dx + dy * dy).pow(0.5);
  const double radius = h * 0.45;
  VImage alpha = ((radius - d) * 64.0).cast(VIPS_FORMAT_UCHAR);  // clipped at 0 and 255
  VImage ring = (d * (6.2832 * 3 / radius)).sin() * 100 + 140;
  VImage rgb = ring.bandjoin(xyz[0] * (255.0 / w)).bandjoin(255 - xyz[1] * (255.0 / h));
  VImage inner = (d < radius * 0.35).ifthenelse(std::vector<double>{250, 250, 250}, rgb);
  return Srgb(inner.cast(VIPS_FORMAT_UCHAR)).bandjoin(alpha);
}

// The picture as the screen shows it: 8-bit sRGB, transparency over black.
VImage Opaque(VImage in) {
  if (in.has_alpha()) in = in.flatten();
  in = in.colourspace(VIPS_INTERPRETATION_sRGB);
  if (in.bands() > 3) in = in.extract_band(0, VImage::option()->set("n", 3));
  return in.cast(VIPS_FORMAT_UCHAR);
}

double BlurredMse(const VImage& a, const VImage& b) {
  auto blur = [](const VImage& x) {
    return x.cast(VIPS_FORMAT_FLOAT)
        .gaussblur(1.0, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
  };
  VImage diff = blur(a) - blur(b);
  return (diff * diff).avg();
}

// The source at the size of a converted bitmap, resized by libvips (Lanczos 3), or by
// ImageMagick's own -resize when `by_hand` (put over black by either): the error is measured
// against both, so that neither resampler's own taste decides the comparison.
VImage Reference(const fs::path& source, int width, int height, bool by_hand, const fs::path& dir) {
  VImage ref;
  if (by_hand) {
    const fs::path out = dir / "reference.png";
    if (Run({kImageMagick, source, "-background", "black", "-flatten", "-resize",
             std::to_string(width) + "x" + std::to_string(height) + "!",
             "PNG24:" + out.string()}) != 0) {
      std::fprintf(stderr, "ImageMagick failed on %s\n", source.c_str());
      std::exit(2);
    }
    ref = Opaque(
        VImage::new_from_file(out.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM))
            .copy_memory());
  } else {
    VImage src = Opaque(VImage::new_from_file(source.c_str()));
    ref = src.resize(double(width) / src.width(), VImage::option()
                                                      ->set("vscale", double(height) / src.height())
                                                      ->set("kernel", VIPS_KERNEL_LANCZOS3));
  }
  if (ref.width() != width || ref.height() != height) {
    ref = ref.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return ref;
}

// The error of a converted bitmap against the source at the bitmap's size.
double ErrorOf(const fs::path& source, const fs::path& bitmap, bool by_hand_reference,
               const fs::path& dir) {
  VImage out = Opaque(VImage::new_from_file(bitmap.c_str())).copy_memory();
  return BlurredMse(out, Reference(source, out.width(), out.height(), by_hand_reference, dir));
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) return 2;
  const std::string biostool = argc > 1 ? argv[1] : BIOSTOOL_BINARY;
  char templ[] = "/tmp/convert-quality-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 2;
  const fs::path dir = templ;

  std::vector<fs::path> pictures;
  auto add = [&](const std::string& name, const VImage& img, const char* options) {
    fs::path p = dir / name;
    img.write_to_file((p.string() + options).c_str());
    pictures.push_back(p);
  };
  add("photo.jpg", Photo(1600, 1200), "[Q=90]");
  add("artwork.png", Artwork(1200, 900), "");
  add("logo.png", Logo(800, 400), "");
  if (fs::exists(kDebianLogo)) pictures.push_back(kDebianLogo);

  std::printf("%-16s %7s %10s %10s %7s   %s\n", "picture", "colours", "ours", "by hand", "ratio",
              "(ratio against ImageMagick's resize)");
  double log_sum = 0, worst = 0, opaque_log_sum = 0, im_log_sum = 0, im_worst = 0;
  int cases = 0, opaque_cases = 0;
  for (const fs::path& picture : pictures) {
    const bool opaque = !VImage::new_from_file(picture.c_str()).has_alpha();
    for (int colours : {256, 64, 16}) {
      const fs::path ours = dir / "ours.bmp", theirs = dir / "theirs.bmp";
      const std::string n = std::to_string(colours);
      if (Run({biostool, "convert", picture, ours, "--colours", n, "--quiet", "--force"}) != 0 ||
          Run({kImageMagick, picture, "-resize", "640x480>", "-colors", n, "-type", "Palette",
               "BMP3:" + theirs.string()}) != 0) {
        std::fprintf(stderr, "a conversion of %s failed\n", picture.c_str());
        return 2;
      }
      const double e_ours = ErrorOf(picture, ours, false, dir);
      const double e_theirs = ErrorOf(picture, theirs, false, dir);
      const double ratio = e_ours / std::max(e_theirs, 1e-9);
      const double im_ratio =
          ErrorOf(picture, ours, true, dir) / std::max(ErrorOf(picture, theirs, true, dir), 1e-9);
      std::printf("%-16s %7d %10.3f %10.3f %7.3f   %7.3f\n", picture.filename().c_str(), colours,
                  e_ours, e_theirs, ratio, im_ratio);
      im_log_sum += std::log(std::max(im_ratio, 1e-9));
      im_worst = std::max(im_worst, im_ratio);
      log_sum += std::log(std::max(ratio, 1e-9));
      worst = std::max(worst, ratio);
      ++cases;
      if (opaque) {
        opaque_log_sum += std::log(std::max(ratio, 1e-9));
        ++opaque_cases;
      }
    }
  }
  const double geomean = std::exp(log_sum / cases);
  std::printf("error ratio: geometric mean %.3f (target <= 0.8), largest %.3f (limit 1.5)\n",
              geomean, worst);
  // The by-hand path keeps the colours under transparent pixels, which weighs heavily in the
  // mean above; without the pictures that have transparency:
  std::printf("error ratio of the opaque pictures: geometric mean %.3f\n",
              std::exp(opaque_log_sum / std::max(opaque_cases, 1)));
  std::printf("against ImageMagick's resize: geometric mean %.3f, largest %.3f\n",
              std::exp(im_log_sum / cases), im_worst);

  const fs::path big = dir / "big.webp";
  Photo(4096, 4096).write_to_file((big.string() + "[Q=85]").c_str());
  std::vector<double> t_ours, t_theirs;
  const std::vector<std::string> ours_run = {biostool,  "convert", big, dir / "big-ours.bmp",
                                             "--quiet", "--force"};
  const std::vector<std::string> theirs_run = {
      kImageMagick, big,       "-resize",
      "640x480>",   "-colors", "256",
      "-type",      "Palette", "BMP3:" + (dir / "big-theirs.bmp").string()};
  for (int i = 0; i < kSpeedRuns; ++i) {
    if (i % 2 == 0) {
      t_ours.push_back(TimedRun(ours_run));
      t_theirs.push_back(TimedRun(theirs_run));
    } else {
      t_theirs.push_back(TimedRun(theirs_run));
      t_ours.push_back(TimedRun(ours_run));
    }
  }
  std::sort(t_ours.begin(), t_ours.end());
  std::sort(t_theirs.begin(), t_theirs.end());
  const double speed = t_ours[kSpeedRuns / 2] / t_theirs[kSpeedRuns / 2];
  std::printf("4096 x 4096 WebP: ours %.3f s, by hand %.3f s, ratio %.3f (target <= 0.5)\n",
              t_ours[kSpeedRuns / 2], t_theirs[kSpeedRuns / 2], speed);

  if (std::getenv("CONVERT_QUALITY_KEEP") != nullptr) {
    std::printf("pictures kept in %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
  const bool met = geomean <= 0.8 && worst <= 1.5 && speed <= 0.5;
  std::printf("%s\n", met ? "targets met" : "targets NOT met");
  return met ? 0 : 1;
}
