"""The headless renderer as a user runs it: PNG frames and a video of the demo net,
an output it must not overwrite, arguments that make no sense, and a disk that
fills up. No window and no display: these run without Xvfb."""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "IMAGES", "faces.json")


def render(program, *args, cwd=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # no display needed
    return subprocess.run([os.path.abspath(program), "render", *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=300)


def png_size(path):
    """Width and height from a PNG's header, after checking it ends whole."""
    with open(path, "rb") as f:
        data = f.read()
    h.check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    h.check(data[-8:-4] == b"IEND", "%s does not end with IEND" % path)
    return struct.unpack(">II", data[16:24])


def render_to_frames_and_video(program):
    """PNG frames named by the frame count's width at the size asked for; then an
    MP4 that ffprobe reads as that many frames of that size; an existing output is
    refused unless --force."""
    with tempfile.TemporaryDirectory() as work:
        frames = os.path.join(work, "frames")
        done = render(program, DEMO, "--out", frames, "--size", "320x240", "--frames", "11",
                      "--quality", "1")
        h.check(done.returncode == 0, "render failed: %s" % done.stderr)
        names = sorted(os.listdir(frames))
        h.check(names == ["frame_%02d.png" % i for i in range(11)], "frames: %s" % names)
        for name in names:
            h.check(png_size(os.path.join(frames, name)) == (320, 240), name + " is not 320x240")

        again = render(program, DEMO, "--out", frames, "--frames", "3", "--quality", "1")
        h.check(again.returncode == 1, "a non-empty directory was written into")
        h.check("not empty" in again.stderr and "--force" in again.stderr, again.stderr)
        forced = render(program, DEMO, "--out", frames, "--frames", "3", "--quality", "1",
                        "--size", "64x48", "--force")
        h.check(forced.returncode == 0, "--force did not write: %s" % forced.stderr)
        h.check(png_size(os.path.join(frames, "frame_0.png")) == (64, 48), "not rewritten")

        video = os.path.join(work, "morph.MP4")  # the extension in any case
        done = render(program, DEMO, "--out", video, "--size", "320x240", "--frames", "11",
                      "--quality", "1", "--fps", "10")
        h.check(done.returncode == 0, "video failed: %s" % done.stderr)
        h.check(not os.path.exists(video + ".part"), "the temporary video is left")
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                "v:0", "-show_entries", "stream=width,height,nb_read_frames",
                                "-of", "json", video], capture_output=True, text=True,
                               timeout=60, check=True)
        stream = json.loads(probe.stdout)["streams"][0]
        h.check((stream["width"], stream["height"], int(stream["nb_read_frames"])) ==
                (320, 240, 11), "ffprobe: %s" % stream)
        again = render(program, DEMO, "--out", video, "--frames", "3", "--quality", "1")
        h.check(again.returncode == 1 and "exists" in again.stderr, again.stderr)


def wrong_arguments_and_inputs(program):
    """Usage errors end with status 2 and one line; an input that cannot be used
    with status 1, its path and the reason."""
    with tempfile.TemporaryDirectory() as work:
        for args, says in (([], ""), ([DEMO, "--size", "0x5"], ""), ([DEMO, "--frames", "1"], ""),
                           ([DEMO, "--view", "middle"], ""), ([DEMO, "--bogus"], ""),
                           ([DEMO, "--frames", "abc"], "whole number"),
                           ([DEMO, "--frames", "2.5"], "whole number"),
                           ([DEMO, "--sampling", "bilinear"], "--sampling"),
                           ([DEMO, "--out", "movie.avi"], "does not write .avi"),
                           ([DEMO, "--out", "movie.mov", "--force"], "does not write .mov")):
            done = render(program, *args, cwd=work)
            h.check(done.returncode == 2, "%s: status %d" % (args, done.returncode))
            h.check(len(done.stderr.strip().splitlines()) == 1, "%s: %r" % (args, done.stderr))
            h.check(says in done.stderr, "%s: %r" % (args, done.stderr))
        h.check(os.listdir(work) == [], "made for nothing: %s" % os.listdir(work))
        missing = os.path.join(work, "missing.json")
        done = render(program, missing, "--out", os.path.join(work, "out"))
        h.check(done.returncode == 1 and missing in done.stderr, done.stderr)
        h.check(not os.path.exists(os.path.join(work, "out")), "an output was made for nothing")

        # A video whose name cannot be looked at says why, even with --force, and
        # starts no ffmpeg (which would make the file).
        os.symlink("loop-b", os.path.join(work, "loop-a"))
        os.symlink("loop-a", os.path.join(work, "loop-b"))
        for out, reason in ((os.path.join(work, "x" * 300 + ".mp4"), "File name too long"),
                            (os.path.join(work, "loop-a", "morph.mp4"),
                             "Too many levels of symbolic links")):
            done = render(program, DEMO, "--out", out, "--frames", "2", "--force")
            h.check(done.returncode == 1 and reason in done.stderr and "exists" not in done.stderr,
                    "%s: status %d, %r" % (out[-20:], done.returncode, done.stderr))


def full_disk_stops_with_whole_frames(program):
    """Frames into a small file system: the render stops at the first frame that
    does not fit, says why, and leaves only whole frames; a video that does not fit
    leaves nothing."""
    if os.geteuid() != 0:
        print("skipped: mounting a small file system needs root")
        return
    with tempfile.TemporaryDirectory() as work:
        disk = os.path.join(work, "disk")
        os.mkdir(disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=400k", "tmpfs", disk], check=True,
                       timeout=30)
        try:
            done = render(program, DEMO, "--out", os.path.join(disk, "frames"), "--quality", "1")
            h.check(done.returncode == 1, "status %d on a full disk" % done.returncode)
            h.check("No space left on device" in done.stderr, done.stderr)
            names = sorted(os.listdir(os.path.join(disk, "frames")))
            h.check(0 < len(names) < 101, "%d frames on a 400 KB disk" % len(names))
            for name in names:
                h.check(name.endswith(".png"), "left behind: " + name)
                png_size(os.path.join(disk, "frames", name))
            shutil.rmtree(os.path.join(disk, "frames"))
            video = os.path.join(disk, "morph.mp4")
            done = render(program, DEMO, "--out", video, "--quality", "1", "--size", "1280x720")
            h.check(done.returncode == 1 and "No space left on device" in done.stderr,
                    done.stderr)
            h.check(os.listdir(disk) == [], "left behind: %s" % os.listdir(disk))
        finally:
            subprocess.run(["umount", disk], check=False, timeout=30)
            shutil.rmtree(disk, ignore_errors=True)


def directory_named_ffmpeg_is_skipped(program):
    """A directory named ffmpeg early on the PATH is not the program: the search goes
    on to the real one."""
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "bin", "ffmpeg"))
        env = dict(os.environ, PATH=os.path.join(work, "bin") + os.pathsep + os.environ["PATH"])
        env.pop("DISPLAY", None)
        video = os.path.join(work, "morph.gif")
        done = subprocess.run([os.path.abspath(program), "render", DEMO, "--out", video, "--size",
                               "64x48", "--frames", "3", "--quality", "1"], env=env,
                              capture_output=True, text=True, timeout=120)
        h.check(done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr))
        h.check(os.path.getsize(video) > 0, "no video")


def wait_for(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def interrupted_render_leaves_no_temporaries(program):
    """Ctrl+C (SIGINT) into frames and SIGTERM into a video: status 130 and 143, whole
    frames only, and no temporary left; a later run into the same directory removes
    a killed run's temporaries and counts a directory of only those as empty."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    with tempfile.TemporaryDirectory() as work:
        frames = os.path.join(work, "frames")
        video = os.path.join(work, "morph.mp4")
        for out, sig, status in ((frames, signal.SIGINT, 130), (video, signal.SIGTERM, 143)):
            started = subprocess.Popen([os.path.abspath(program), "render", DEMO, "--out", out,
                                        "--frames", "2000", "--size", "640x480"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                if out == frames:
                    begun = wait_for(lambda: os.path.exists(os.path.join(frames, "frame_0001.png")),
                                     120)
                else:
                    begun = wait_for(lambda: os.path.exists(video + ".part") and
                                     os.path.getsize(video + ".part") > 0, 120)
                h.check(begun, "the render did not get going")
                started.send_signal(sig)
                started.wait(timeout=60)
            finally:
                if started.poll() is None:
                    started.kill()
                    started.wait()
            h.check(started.returncode == status,
                    "%s: status %s, %r" % (sig, started.returncode, started.stderr.read()))
            started.stderr.close()
        names = os.listdir(frames)
        h.check(names and all(n.endswith(".png") for n in names), "left behind: %s" % names)
        for name in names:
            png_size(os.path.join(frames, name))
        h.check(not os.path.exists(video) and not os.path.exists(video + ".part"),
                "video left: %s" % os.listdir(work))

        again = os.path.join(work, "again")
        os.mkdir(again)
        for stale in ("frame_0005.png.part", "frame_1.png.part"):
            with open(os.path.join(again, stale), "wb") as f:
                f.write(b"\x89PNG")
        done = render(program, DEMO, "--out", again, "--frames", "3", "--quality", "1",
                      "--size", "64x48")
        h.check(done.returncode == 0, "status %d: %s" % (done.returncode, done.stderr))
        h.check(sorted(os.listdir(again)) == ["frame_0.png", "frame_1.png", "frame_2.png"],
                "after the later run: %s" % sorted(os.listdir(again)))


if __name__ == "__main__":
    h.main([render_to_frames_and_video, wrong_arguments_and_inputs,
            full_disk_stops_with_whole_frames, directory_named_ffmpeg_is_skipped,
            interrupted_render_leaves_no_temporaries])
