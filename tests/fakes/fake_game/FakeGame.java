package fenro.fakegame;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;

// A stand-in for the game: records how it was started in its working folder,
// then writes what that folder asks for to its two output streams and exits
// with the code it asks for.
//
// Written: "fake-game-args", the entry class's name and then the process's
// whole command line as the system saw it (program, JVM arguments, main class,
// game arguments), each followed by a NUL byte (UTF-8).
// Written when the game arguments hold "--assetsDir <folder>": "fake-game-assets",
// one line per regular file below that folder as the game resolves it (from its
// working folder when relative): the file's path relative to the folder with "/"
// between parts, a tab, and the lower-case hex SHA-1 of its content, sorted by
// path.  A folder that does not exist gives an empty file.
// Read, each optional: "fake-game-stdout" and "fake-game-stderr" (bytes copied
// to the streams unchanged), "fake-game-exit" (the exit code in decimal, 0 when
// absent).  While "fake-game-hold" exists the game keeps running.
public final class FakeGame {
  private FakeGame() {}

  public static void run(String entry, String[] args) throws IOException, InterruptedException {
    Path here = Paths.get("").toAbsolutePath();
    ByteArrayOutputStream record = new ByteArrayOutputStream();
    write(record, entry);
    byte[] commandLine = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    record.write(commandLine, 0, commandLine.length);
    Files.write(here.resolve("fake-game-args"), record.toByteArray());
    for (int i = 0; i + 1 < args.length; ++i) {
      if (args[i].equals("--assetsDir")) {
        listAssets(here.resolve(args[i + 1]), here.resolve("fake-game-assets"));
        break;
      }
    }

    while (Files.exists(here.resolve("fake-game-hold"))) {
      Thread.sleep(10);
    }
    copy(here.resolve("fake-game-stdout"), System.out);
    copy(here.resolve("fake-game-stderr"), System.err);
    int code = 0;
    Path exit = here.resolve("fake-game-exit");
    if (Files.exists(exit)) {
      code = Integer.parseInt(new String(Files.readAllBytes(exit), StandardCharsets.UTF_8).trim());
    }
    System.exit(code);
  }

  private static void listAssets(Path folder, Path listing) throws IOException {
    List<String> lines = new ArrayList<>();
    if (Files.isDirectory(folder)) {
      try (Stream<Path> files = Files.walk(folder)) {
        for (Path file : (Iterable<Path>) files::iterator) {
          if (!Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS)) {
            continue;
          }
          String name = folder.relativize(file).toString().replace(File.separatorChar, '/');
          lines.add(name + "\t" + sha1(Files.readAllBytes(file)));
        }
      }
    }
    Collections.sort(lines);
    StringBuilder text = new StringBuilder();
    for (String line : lines) {
      text.append(line).append('\n');
    }
    Files.write(listing, text.toString().getBytes(StandardCharsets.UTF_8));
  }

  private static String sha1(byte[] bytes) {
    try {
      StringBuilder hex = new StringBuilder();
      for (byte b : MessageDigest.getInstance("SHA-1").digest(bytes)) {
        hex.append(String.format("%02x", b & 0xff));
      }
      return hex.toString();
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  private static void write(ByteArrayOutputStream out, String text) {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    out.write(bytes, 0, bytes.length);
    out.write(0);
  }

  private static void copy(Path from, java.io.PrintStream to) throws IOException {
    if (!Files.exists(from)) {
      return;
    }
    to.write(Files.readAllBytes(from));
    to.flush();
  }
}
