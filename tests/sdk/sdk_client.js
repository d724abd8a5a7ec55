// A third-party RGB program for the lighting server's test: the openrgb-sdk client from the npm
// registry, driven line by line from standard input. Each command answers with one JSON line.
//
//   list            every controller as each protocol version 0 to 5 reads it
//   mode K NAME RRGGBB BRIGHTNESS   controller K takes mode NAME with that colour and brightness
//   direct K RRGGBB...              controller K in its direct mode, then its LEDs in these colours
//                                   (the last colour repeats to the end)
//   quit            disconnects and ends
//
// Usage: node sdk_client.js PORT (openrgb-sdk found through NODE_PATH).
"use strict";
const { Client } = require("openrgb-sdk");
const readline = require("readline");

const port = Number(process.argv[2]);

function colour(hex) {
  return {
    red: parseInt(hex.slice(0, 2), 16),
    green: parseInt(hex.slice(2, 4), 16),
    blue: parseInt(hex.slice(4, 6), 16),
  };
}

async function connect(settings) {
  // The server may still be starting: try for a while.
  for (let attempt = 0; ; ++attempt) {
    const client = new Client("skarvel test", port, "127.0.0.1", settings);
    try {
      await client.connect(2000);
      return client;
    } catch (error) {
      if (attempt >= 100) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

async function list() {
  const versions = [];
  for (let version = 0; version <= 5; ++version) {
    const client = await connect({ forceProtocolVersion: version });
    const devices = await client.getAllControllerData();
    versions.push({
      version: client.protocolVersion,
      controllers: devices.map((d) => ({
        name: d.name,
        vendor: d.vendor,
        type: d.type,
        activeMode: d.activeMode,
        modes: d.modes.map((m) => ({ name: m.name, flags: m.flagList, brightnessMax: m.brightnessMax })),
        zones: d.zones.map((z) => ({
          name: z.name,
          type: z.type,
          leds: z.ledsCount,
          matrix: z.matrix ? [z.matrix.height, z.matrix.width] : null,
          segments: z.segments ? z.segments.length : null,
        })),
        leds: d.leds.map((l) => l.name),
        colours: d.colors.length,
        flags: d.flags,
      })),
    });
    client.disconnect();
  }
  return versions;
}

async function main() {
  const client = await connect({});
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const words = line.trim().split(/\s+/);
    let answer = { command: words[0] };
    if (words[0] === "list") {
      answer.versions = await list();
    } else if (words[0] === "mode") {
      const [, k, name, hex, brightness] = words;
      await client.updateMode(Number(k), {
        name,
        colors: [colour(hex)],
        brightness: Number(brightness),
        colorMode: 2,
      });
    } else if (words[0] === "direct") {
      const k = Number(words[1]);
      const device = await client.getControllerData(k);
      const hexes = words.slice(2);
      const colours = device.leds.map((_, i) => colour(hexes[Math.min(i, hexes.length - 1)]));
      client.setCustomMode(k);
      client.updateLeds(k, colours);
      answer.leds = colours.length;
    } else if (words[0] === "quit") {
      client.disconnect();
      console.log(JSON.stringify(answer));
      break;
    }
    // A request without a reply has left once a request with one comes back.
    await client.getControllerCount();
    console.log(JSON.stringify(answer));
  }
  process.exit(0);
}

main().catch((error) => {
  console.log(JSON.stringify({ error: String(error) }));
  process.exit(1);
});
