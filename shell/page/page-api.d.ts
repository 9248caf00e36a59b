// Types of the page API (docs/page-api.md): the objects that the program sets
// on `window` in every frame, the commands with their arguments and results,
// and the events the host sends. A global declaration file: reference it from
// a tsconfig's "files" or with /// <reference path="...">.
//
// Each module adds its commands to MirodelCommands (interfaces merge), so a
// module's section stands on its own.

/** Physical pixels. */
interface MirodelSize {
  width: number;
  height: number;
}

/** Physical pixels, on the virtual screen. */
interface MirodelPosition {
  x: number;
  y: number;
}

interface MirodelMonitor {
  name: string;
  size: MirodelSize;
  position: MirodelPosition;
  /** The monitor less panels and task bars. */
  work_area: { size: MirodelSize; position: MirodelPosition };
  scale_factor: number;
}

type MirodelTheme = "light" | "dark";

/** Queries about a window take an optional label; without it, the caller's. */
interface MirodelLabelArgs {
  label?: string | null;
}

type MirodelNoArgs = Record<string, never>;

/** One command: what it takes and what it resolves with. */
interface MirodelCommand<Args, Result> {
  args: Args;
  result: Result;
}

type MirodelWindowQuery<Result> = MirodelCommand<MirodelLabelArgs, Result>;

/** Every command, by its full name. */
interface MirodelCommands {
  // window
  "plugin:window|title": MirodelWindowQuery<string>;
  "plugin:window|inner_size": MirodelWindowQuery<MirodelSize>;
  "plugin:window|outer_size": MirodelWindowQuery<MirodelSize>;
  "plugin:window|inner_position": MirodelWindowQuery<MirodelPosition>;
  "plugin:window|outer_position": MirodelWindowQuery<MirodelPosition>;
  "plugin:window|scale_factor": MirodelWindowQuery<number>;
  "plugin:window|is_maximized": MirodelWindowQuery<boolean>;
  "plugin:window|is_minimized": MirodelWindowQuery<boolean>;
  "plugin:window|is_fullscreen": MirodelWindowQuery<boolean>;
  "plugin:window|is_focused": MirodelWindowQuery<boolean>;
  "plugin:window|is_visible": MirodelWindowQuery<boolean>;
  "plugin:window|is_decorated": MirodelWindowQuery<boolean>;
  "plugin:window|is_resizable": MirodelWindowQuery<boolean>;
  "plugin:window|is_maximizable": MirodelWindowQuery<boolean>;
  "plugin:window|is_minimizable": MirodelWindowQuery<boolean>;
  "plugin:window|is_closable": MirodelWindowQuery<boolean>;
  "plugin:window|is_enabled": MirodelWindowQuery<boolean>;
  "plugin:window|is_always_on_top": MirodelWindowQuery<boolean>;
  "plugin:window|theme": MirodelWindowQuery<MirodelTheme>;
  "plugin:window|current_monitor": MirodelWindowQuery<MirodelMonitor | null>;
  "plugin:window|primary_monitor": MirodelCommand<MirodelNoArgs, MirodelMonitor | null>;
  "plugin:window|available_monitors": MirodelCommand<MirodelNoArgs, MirodelMonitor[]>;
  "plugin:window|monitor_from_point": MirodelCommand<{ x: number; y: number }, MirodelMonitor | null>;
  "plugin:window|cursor_position": MirodelCommand<MirodelNoArgs, MirodelPosition>;
  "plugin:window|get_all_windows": MirodelCommand<MirodelNoArgs, string[]>;
  "plugin:window|internal_toggle_maximize": MirodelWindowQuery<null>;
  /** Always rejects: mobile platforms only. */
  "plugin:window|activity_name": MirodelCommand<MirodelNoArgs, never>;
  /** Always rejects: mobile platforms only. */
  "plugin:window|scene_identifier": MirodelCommand<MirodelNoArgs, never>;

  // webview
  /** Resolves once the print dialog for the calling page is up. */
  "plugin:webview|print": MirodelCommand<MirodelNoArgs, null>;
  "plugin:webview|get_all_webviews": MirodelCommand<MirodelNoArgs, { label: string; window_label: string }[]>;
  "plugin:webview|webview_position": MirodelWindowQuery<MirodelPosition>;
  "plugin:webview|webview_size": MirodelWindowQuery<MirodelSize>;
  /** Whether the inspector is open afterwards. */
  "plugin:webview|internal_toggle_devtools": MirodelWindowQuery<boolean>;

  // event
  "plugin:event|listen": MirodelCommand<{ event: string; handler: number; target?: string | null }, number>;
  "plugin:event|unlisten": MirodelCommand<{ event: string; id: number }, null>;
  /** Resolves with the number of listeners the event was queued for. */
  "plugin:event|emit": MirodelCommand<{ event: string; payload?: unknown }, number>;
  "plugin:event|emit_to": MirodelCommand<{ target: string; event: string; payload?: unknown }, number>;

  // app
  "plugin:app|name": MirodelCommand<MirodelNoArgs, string>;
  "plugin:app|version": MirodelCommand<MirodelNoArgs, string>;
  "plugin:app|identifier": MirodelCommand<MirodelNoArgs, string>;
  "plugin:app|toolkit_version": MirodelCommand<MirodelNoArgs, string>;
  "plugin:app|bundle_type": MirodelCommand<MirodelNoArgs, null>;
  "plugin:app|supports_multiple_windows": MirodelCommand<MirodelNoArgs, boolean>;
  "plugin:app|register_listener": MirodelCommand<{ event: MirodelAppEventName; handler: number }, number>;
  "plugin:app|remove_listener": MirodelCommand<{ event: MirodelAppEventName; id: number }, null>;

  // path
  "plugin:path|join": MirodelCommand<{ paths: string[] }, string>;
  "plugin:path|normalize": MirodelCommand<{ path: string }, string>;
  "plugin:path|dirname": MirodelCommand<{ path: string }, string>;
  "plugin:path|basename": MirodelCommand<{ path: string; ext?: string | null }, string>;
  "plugin:path|extname": MirodelCommand<{ path: string }, string>;
  "plugin:path|is_absolute": MirodelCommand<{ path: string }, boolean>;
  "plugin:path|resolve": MirodelCommand<{ paths: string[] }, string>;
  "plugin:path|resolve_directory": MirodelCommand<{ directory: MirodelDirectory; path?: string | null }, string>;

  // resources
  "plugin:resources|close": MirodelCommand<{ id: number }, null>;
}

type MirodelDirectory =
  | "app_cache"
  | "app_config"
  | "app_data"
  | "app_local_data"
  | "app_log"
  | "desktop"
  | "documents"
  | "downloads"
  | "executable"
  | "home"
  | "music"
  | "pictures"
  | "public"
  | "temp"
  | "templates"
  | "videos";

/** The host's own events and their payloads (physical pixels). */
interface MirodelHostEvents {
  "window:resized": { label: string; width: number; height: number };
  "window:moved": { label: string; x: number; y: number };
  "window:focus_gained": { label: string };
  "window:focus_lost": { label: string };
  "window:scale_factor_changed": { label: string; scale_factor: number; width: number; height: number };
  "window:theme_changed": { label: string; theme: MirodelTheme };
}

/** The application's events (register_listener, listen_app). */
interface MirodelAppEvents {
  "app:theme_changed": { theme: MirodelTheme };
}

type MirodelAppEventName = keyof MirodelAppEvents;

/** The payload type of an event: the host's own, or whatever pages send. */
type MirodelPayload<Name extends string> = Name extends keyof MirodelHostEvents
  ? MirodelHostEvents[Name]
  : Name extends keyof MirodelAppEvents
    ? MirodelAppEvents[Name]
    : unknown;

/** What a listener's handler is called with. */
interface MirodelDelivery<Name extends string> {
  event: Name;
  /** The listener's id. */
  id: number;
  payload: MirodelPayload<Name>;
}

/** Removes the listener again. */
type MirodelUnlisten = () => Promise<null>;

interface MirodelBridge {
  /** Resolves with the command's result; rejects with its error text. */
  invoke<Name extends keyof MirodelCommands>(
    command: Name,
    // The arguments may be left out when none is required.
    ...args: {} extends MirodelCommands[Name]["args"]
      ? [args?: MirodelCommands[Name]["args"]]
      : [args: MirodelCommands[Name]["args"]]
  ): Promise<MirodelCommands[Name]["result"]>;
}

interface MirodelEvents {
  listen<Name extends string>(
    event: Name,
    handler: (delivery: MirodelDelivery<Name>) => void,
    options?: { target?: string | null },
  ): Promise<MirodelUnlisten>;
  once<Name extends string>(
    event: Name,
    handler: (delivery: MirodelDelivery<Name>) => void,
    options?: { target?: string | null },
  ): Promise<MirodelUnlisten>;
  listen_app<Name extends MirodelAppEventName>(
    event: Name,
    handler: (delivery: MirodelDelivery<Name>) => void,
  ): Promise<MirodelUnlisten>;
  /** Resolves with the number of listeners reached. */
  emit(event: string, payload?: unknown): Promise<number>;
  emit_to(target: string, event: string, payload?: unknown): Promise<number>;
  /** A handler id for `fn`, for plugin:event|listen through invoke. */
  add_handler<Value = MirodelDelivery<string>>(fn: (value: Value) => void): number;
  remove_handler(id: number): void;
}

interface Window {
  readonly __mirodel_bridge: MirodelBridge;
  readonly __mirodel_events: MirodelEvents;
}
